// The site's unread count and icon on the desktop, end to end: a chat-like
// page with "(3) …" in its title and a PNG favicon, in a real StatusNotifier
// host (gtk-sni-tray), with dbus-monitor listening for the launcher's count
// and xprop reading the shell window's icon and hints.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { deflateSync } from 'node:zlib';
import { join } from 'node:path';
import {
  activeWindow, artifacts, launch, makeProfile, near, pixel, property, screenshot, stop, waitFor, waitForShot,
  windowTitle, windowsNamed, xdotool,
} from './desktop.mjs';
import { startTestSite } from '../support/test-site.mjs';
import { HOSTS, iconIn, itemOf, itemProperties } from './statusnotifier.mjs';
import { BAR, OVERLAY_TITLE, saveSettings, shellWindow, showSite } from './running-site.mjs';

const SITE_BLUE = [0x21, 0x96, 0xf3]; // the fixture favicon's colour
const BADGE_RED = [0xd9, 0x1c, 0x24];
const NOTIFY_PANEL = [0xed, 0xe7, 0xf6]; // the page's right-hand panel
const PLAIN_TOOLTIP = 'Pelt · 青舟';
const APP_URI = 'application://app.ferrow.desktop.desktop';

// Pixels of an ARGB32 pixmap (network byte order) near `rgb`.
function countIn(bytes, rgb, tolerance = 40) {
  let count = 0;
  for (let i = 0; i < bytes.length; i += 4) {
    if (bytes[i] > 200 && rgb.every((c, k) => Math.abs(bytes[i + 1 + k] - c) <= tolerance)) count++;
  }
  return count;
}

const pixmapOf = (item, size) => itemProperties(item).IconPixmap.find(([w]) => w === size);

// _NET_WM_ICON as [{ width, height, pixels: [ARGB numbers] }].
function windowIcons(id) {
  const text = execFileSync('xprop', ['-id', id, '-notype', '32c', '_NET_WM_ICON'],
    { encoding: 'utf8', maxBuffer: 64 << 20 });
  const numbers = (text.split('=')[1] ?? '').split(',').map((n) => Number(n.trim())).filter((n) => !Number.isNaN(n));
  const icons = [];
  for (let at = 0; at + 2 <= numbers.length;) {
    const [width, height] = numbers.slice(at, at + 2);
    icons.push({ width, height, pixels: numbers.slice(at + 2, at + 2 + width * height) });
    at += 2 + width * height;
  }
  return icons;
}

const argbNumber = ([r, g, b]) => ((0xff << 24) | (r << 16) | (g << 8) | b) >>> 0;

// The launcher's count signals and the notification calls on the session
// bus, as dbus-monitor prints them, one text each.
function watchBus() {
  const monitor = spawn('dbus-monitor', ['--session',
    "type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'",
    "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"],
  { stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  monitor.stdout.on('data', (chunk) => { out += chunk; });
  const messages = () => out.split(/\n(?=(?:signal|method call) )/);
  return {
    updates: () => messages().filter((m) => m.startsWith('signal ') && m.includes('member=Update')),
    notifies: () => messages().filter((m) => m.startsWith('method call ') && m.includes('member=Notify')),
    stop: () => monitor.kill('SIGTERM'),
  };
}

const countOf = (update) => Number(update.match(/string "count"\s+variant\s+int64 (\d+)/)?.[1]);
const visibleOf = (update) => update.match(/string "count-visible"\s+variant\s+boolean (\w+)/)?.[1] === 'true';

describe('the unread count and the site\'s icon on the desktop', () => {
  let host;
  let launcher;
  let dunst;
  let app;
  let item;
  before(async () => {
    host = await HOSTS['gtk-sni-tray']();
    launcher = watchBus();
    dunst = spawn('dunst', [], { stdio: 'ignore' });
    app = await showSite('/unread.html');
    item = await itemOf(app.run.pid);
  });
  after(async () => {
    if (app) await app.close();
    launcher?.stop();
    dunst?.kill('SIGTERM');
    if (host) await host.stop();
  });

  test('"(3) …" puts the count on the tray icon, its tooltip and the launcher', async () => {
    await waitFor('the tooltip with the count', () => itemProperties(item).ToolTip[2] === `${PLAIN_TOOLTIP} — 3 条未读`);
    const update = await waitFor('a launcher update with 3',
      () => launcher.updates().find((u) => countOf(u) === 3));
    assert.ok(update.includes(`string "${APP_URI}"`), update);
    assert.equal(visibleOf(update), true);
    // The badge is drawn on the site's icon, at every size the host may pick.
    await waitFor('the site\'s icon with a badge', () => {
      const [, , bytes] = pixmapOf(item, 24) ?? [];
      return bytes && countIn(bytes, SITE_BLUE) > 20 && countIn(bytes, BADGE_RED) > 20;
    });
    for (const size of [16, 24, 32]) {
      const [, , bytes] = pixmapOf(item, size);
      assert.ok(countIn(bytes, BADGE_RED) > size, `a badge on the ${size}-pixel icon`);
    }
    assert.equal(itemProperties(item).Status, 'Active', 'the window is in front: no call for attention');
  });

  test('the host draws the badged icon', async () => {
    const shot = join(artifacts, 'unread-tray.png');
    const icon = await waitFor('the icon drawn', () => {
      const found = iconIn(screenshot(shot), host.bar, SITE_BLUE, 10);
      return found && found.width >= 8 ? found : null;
    });
    execFileSync('/usr/bin/convert', [shot, '-crop', `${icon.width + 24}x${host.bar}+${Math.max(0, icon.x - 12)}+0`,
      '+repage', '-scale', '800%', join(artifacts, 'unread-tray-badge.png')]);
  });

  test('the shell window\'s icon is the site\'s', async () => {
    const blue = argbNumber(SITE_BLUE);
    await waitFor('_NET_WM_ICON with the site\'s pixels', () => {
      const icon = windowIcons(app.id).find((i) => i.width === 32);
      return icon && icon.pixels[16 * 32 + 16] === blue;
    });
    const icons = windowIcons(app.id);
    assert.ok(icons.length >= 3, `several sizes: ${icons.map((i) => i.width)}`);
    for (const { width, height, pixels } of icons) {
      assert.equal(width, height);
      assert.equal(pixels[Math.floor(height / 2) * width + Math.floor(width / 2)], blue, `${width} pixels`);
    }
  });

  test('the title losing its count takes it off again', async () => {
    app.click(100, 100);
    await waitFor('the plain tooltip', () => itemProperties(item).ToolTip[2] === PLAIN_TOOLTIP);
    const update = await waitFor('a launcher update with 0', () => launcher.updates().find((u) => countOf(u) === 0));
    assert.equal(visibleOf(update), false);
    await waitFor('no badge', () => countIn(pixmapOf(item, 24)[2], BADGE_RED) === 0);
    assert.ok(countIn(pixmapOf(item, 24)[2], SITE_BLUE) > 100, 'the site\'s icon stays');
  });

  test('a count that rises while the window is minimised asks for attention until it is back', async () => {
    app.click(500, 100); // the page's count rises in two seconds
    xdotool('windowminimize', '--sync', app.id);
    await waitFor('the item needing attention', () => itemProperties(item).Status === 'NeedsAttention');
    assert.equal(itemProperties(item).ToolTip[2], `${PLAIN_TOOLTIP} — 4 条未读`);
    assert.match(property(app.id, 'WM_HINTS'), /urgency hint bit is set/i);
    xdotool('windowactivate', '--sync', app.id);
    await waitFor('attention cleared', () => itemProperties(item).Status === 'Active');
    await waitFor('no urgency hint', () => !/urgency hint bit is set/i.test(property(app.id, 'WM_HINTS')));
    assert.equal(itemProperties(item).ToolTip[2], `${PLAIN_TOOLTIP} — 4 条未读`, 'the count stays');
  });

  test('a notification carries the site\'s icon and the program\'s name', async () => {
    app.click(900, 100);
    // Allowed in the program's own dialog: the first Tab reaches 拒绝, the second 允许.
    const dialog = await waitFor('the permission dialog', () => windowsNamed(OVERLAY_TITLE, app.run.pid)[0]);
    await waitFor('the dialog in front', () => activeWindow() === Number(dialog));
    // Drawn: the dim layer lies over the page's right-hand panel.
    const { x, y } = app.client();
    await waitForShot('the permission dialog drawn', join(artifacts, 'unread-permission.png'),
      (shot) => !near(pixel(shot, x + 900, y + BAR + 300), NOTIFY_PANEL, 20));
    xdotool('key', 'Tab', 'Tab', 'Return');
    // Printed in pieces: the call is whole once its picture's bytes have ended.
    const picture = (call) => call.slice(call.indexOf('"image-data"')).match(/array of bytes \[([^\]]*)\]/)?.[1];
    const call = await waitFor('a whole Notify call', () => launcher.notifies().find((c) => !c.includes('"image-data"') || picture(c)));
    assert.match(call, /string "青舟"/, 'the program\'s name');
    assert.match(call, /string "app\.ferrow\.desktop"/, 'the icon\'s name');
    assert.match(call, /string "image-data"/, 'a picture');
    // The picture is the site's icon: its blue, as RGBA bytes.
    const bytes = picture(call) ?? '';
    assert.match(bytes.replace(/\s+/g, ' '), /21 96 f3 ff/, 'the site\'s blue in the picture');
  });
});

// A page of the saved site that sets its badge itself: the page's badge
// takes the place of the title's count on the tray, its tooltip and the
// launcher, and the calls' promises answer as the Badging API says.
describe('the site\'s own badge', () => {
  let host;
  let launcher;
  let app;
  let item;
  before(async () => {
    host = await HOSTS['gtk-sni-tray']();
    launcher = watchBus();
    app = await showSite('/app-badge.html');
    item = await itemOf(app.run.pid);
    await waitFor('the title\'s count first', () => itemProperties(item).ToolTip[2] === `${PLAIN_TOOLTIP} — 3 条未读`);
  });
  after(async () => {
    if (app) await app.close();
    launcher?.stop();
    if (host) await host.stop();
  });

  test('setAppBadge(7) puts 7 on the tray icon, its tooltip and the launcher', async () => {
    const before = launcher.updates().length;
    app.click(100, 100);
    await waitFor('the promise resolved', () => app.title() === '(3) resolved undefined');
    await waitFor('the tooltip with 7', () => itemProperties(item).ToolTip[2] === `${PLAIN_TOOLTIP} — 7 条未读`);
    const update = await waitFor('a launcher update with 7',
      () => launcher.updates().slice(before).find((u) => countOf(u) === 7));
    assert.ok(update.includes(`string "${APP_URI}"`), update);
    assert.equal(visibleOf(update), true);
    await waitFor('a badge on the icon', () => countIn(pixmapOf(item, 24)[2], BADGE_RED) > 20);
  });

  test('setAppBadge(-1) rejects with a TypeError and leaves the badge', async () => {
    const before = launcher.updates().length;
    app.click(500, 100);
    await waitFor('the promise rejected', () => app.title() === '(3) rejected TypeError');
    // The window's title and the title's count reach the badge in one step:
    // by now the new title has been weighed, and the page's 7 stands.
    assert.equal(itemProperties(item).ToolTip[2], `${PLAIN_TOOLTIP} — 7 条未读`);
    assert.deepEqual(launcher.updates().slice(before).map(countOf), []);
  });

  test('clearAppBadge() takes it off, though the title still says 3', async () => {
    const before = launcher.updates().length;
    app.click(900, 100);
    await waitFor('the plain tooltip', () => itemProperties(item).ToolTip[2] === PLAIN_TOOLTIP);
    const update = await waitFor('a launcher update with 0',
      () => launcher.updates().slice(before).find((u) => countOf(u) === 0));
    assert.equal(visibleOf(update), false);
    await waitFor('no badge', () => countIn(pixmapOf(item, 24)[2], BADGE_RED) === 0);
    assert.match(app.title(), /^\(3\) /);
  });
});

// The pixel at the middle of Pelt's own 32-pixel mark, as ARGB.
function markCentre() {
  const [r, g, b, a] = execFileSync('/usr/bin/convert', ['packaging/icons/32.png', '-crop', '1x1+16+16', '-depth', '8', 'rgba:-']);
  return ((a << 24) | (r << 16) | (g << 8) | b) >>> 0;
}

// A PNG of `side` × `side` pixels of one colour (one bit a pixel, from a
// palette): a few kilobytes that decode to `side`² pixels.
function hugePng(side) {
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = table[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header[8] = 1; // bits a pixel
  header[9] = 3; // palette
  const rows = Buffer.alloc((1 + Math.ceil(side / 8)) * side); // filter 0, index 0 throughout
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('PLTE', Buffer.from(SITE_BLUE)),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const peakMemoryMb = (pid) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmHWM:\s+(\d+)/)[1]) / 1024;

describe('a site icon that is huge, broken or an SVG bomb', () => {
  const root = mkdtempSync(join(tmpdir(), 'pelt-bad-icons-'));
  before(() => {
    writeFileSync(join(root, 'huge.png'), hugePng(10000));
    writeFileSync(join(root, 'broken.png'), Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'binary'), Buffer.alloc(4096, 0x5a)]));
    // Each level draws the one before ten times: 10^9 circles at the bottom.
    let bomb = '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="64" height="64"><defs><circle id="l0" r="1" fill="#2196f3"/>';
    for (let level = 1; level <= 9; level++) {
      bomb += `<g id="l${level}">${Array.from({ length: 10 }, () => `<use xlink:href="#l${level - 1}"/>`).join('')}</g>`;
    }
    writeFileSync(join(root, 'bomb.svg'), `${bomb}</defs><use xlink:href="#l9"/></svg>`);
    for (const [name, icon] of [['huge', 'huge.png'], ['broken', 'broken.png'], ['bomb', 'bomb.svg']]) {
      writeFileSync(join(root, `${name}.html`),
        `<!doctype html><title>(2) ${name}</title><link rel="icon" href="/${icon}"><p>${name}</p>`);
    }
  });
  after(() => rmSync(root, { recursive: true, force: true }));

  // The program fetches the icon itself and reads its size before any
  // pixel: the huge one is refused at its header, the broken one and the
  // bomb fail to decode (the bomb off the UI thread). Pelt's mark stays,
  // and the process stays small; its peak is reported.
  for (const name of ['huge', 'broken', 'bomb']) {
    test(`${name}: Pelt's mark stays, memory stays bounded`, async (t) => {
      const site = await startTestSite({ root, favicon: false });
      const profile = makeProfile();
      saveSettings(profile, site.url(`/${name}.html`));
      const run = launch(profile, [], { G_MESSAGES_DEBUG: 'all' });
      try {
        const id = await waitFor('the shell window', () => shellWindow(run.pid));
        await waitFor('the title with its count', () => windowTitle(id) === `(2) ${name}`, 30000);
        // The reason is a debug message, which GLib prints to standard output.
        const refusal = await waitFor('the icon turned down',
          () => run.stdout().match(new RegExp(`icon \\S*/${name}\\.\\w+ is not used: (.*)`))?.[1], 30000);
        t.diagnostic(`${name}: ${refusal}`);
        assert.equal(run.child.exitCode, null, 'still running');
        const icon = windowIcons(id).find((i) => i.width === 32);
        assert.equal(icon?.pixels[16 * 32 + 16], markCentre(), 'the window keeps Pelt\'s mark');
        const peak = peakMemoryMb(run.pid);
        t.diagnostic(`${name}: peak memory ${peak.toFixed(0)} MB`);
        assert.ok(peak < 300, `peak memory ${peak.toFixed(0)} MB`);
      } finally {
        await stop(run);
        await site.close();
        profile.remove();
      }
    });
  }

  // Chat sites mark unread messages by putting a newly drawn icon into the
  // link (a data: address); the window's icon follows. The page also names
  // a broken PNG: the scalable icon is the one chosen.
  test('an icon the page redraws as a data: SVG follows on the window', async () => {
    const square = (colour) => 'data:image/svg+xml,' + encodeURIComponent(
      `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><rect width="16" height="16" fill="${colour}"/></svg>`);
    writeFileSync(join(root, 'drawn.html'), `<!doctype html><title>drawn</title>
<link rel="icon" href="/broken.png"><link rel="icon" type="image/svg+xml" href="${square('#2196f3')}">
<p style="height: 90vh">drawn</p>
<script>addEventListener('click', () => { document.querySelector('link[type]').href = ${JSON.stringify(square('#e53935'))}; });</script>`);
    const site = await startTestSite({ root, favicon: false });
    const profile = makeProfile();
    saveSettings(profile, site.url('/drawn.html'));
    const run = launch(profile);
    const centre = (id) => windowIcons(id).find((i) => i.width === 32)?.pixels[16 * 32 + 16];
    try {
      const id = await waitFor('the shell window', () => shellWindow(run.pid));
      await waitFor('the drawn blue icon', () => centre(id) === argbNumber(SITE_BLUE), 30000);
      xdotool('mousemove', '--window', id, '300', '300', 'click', '1');
      await waitFor('the redrawn red icon', () => centre(id) === argbNumber([0xe5, 0x39, 0x35]));
    } finally {
      await stop(run);
      await site.close();
      profile.remove();
    }
  });
});

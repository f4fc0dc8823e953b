// The site's unread count and icon on the desktop, end to end: a chat-like
// page with "(3) …" in its title and a PNG favicon, in a real StatusNotifier
// host (gtk-sni-tray), with dbus-monitor listening for the launcher's count
// and xprop reading the shell window's icon and hints.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { artifacts, property, screenshot, waitFor, windowsNamed, xdotool } from './desktop.mjs';
import { HOSTS, iconIn, itemOf, itemProperties } from './statusnotifier.mjs';
import { OVERLAY_TITLE, showSite } from './running-site.mjs';

const SITE_BLUE = [0x21, 0x96, 0xf3]; // the fixture favicon's colour
const BADGE_RED = [0xd9, 0x1c, 0x24];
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
    await waitFor('the permission dialog', () => windowsNamed(OVERLAY_TITLE, app.run.pid)[0]);
    await sleep(800);
    xdotool('key', 'Tab', 'Tab', 'Return');
    const call = await waitFor('a Notify call', () => launcher.notifies()[0]);
    assert.match(call, /string "青舟"/, 'the program\'s name');
    assert.match(call, /string "app\.ferrow\.desktop"/, 'the icon\'s name');
    assert.match(call, /string "image-data"/, 'a picture');
    // The picture is the site's icon: its blue, as RGBA bytes.
    const bytes = call.slice(call.indexOf('"image-data"')).match(/array of bytes \[([^\]]*)\]/)?.[1] ?? '';
    assert.match(bytes.replace(/\s+/g, ' '), /21 96 f3 ff/, 'the site\'s blue in the picture');
  });
});

// Websites' permission requests end to end: the program's own dialog, the
// remembered answers across a restart, notifications on the desktop's
// notification service (dunst) and a click on one, how many of a flood
// reach the desktop (a stand-in service that counts them), the microphone
// and the camera with the engine's stand-in capture devices, asked by the
// site and by a frame of another origin it embeds.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  activeWindow, artifacts, geometry, launch, near, pixel, screenshot, stop, waitFor, waitForShot, windowTitle,
  windowsNamed, xdotool,
} from './desktop.mjs';
import { isMapped, tap } from './keys.mjs';
import { BAR, CLIENT_WIDTH, OVERLAY_TITLE, TARGET, shellWindow, showSite } from './running-site.mjs';
import { makeProfile } from './desktop.mjs';

// The site page's buttons, in page coordinates.
const NOTIFY = [200, 50];
const MICROPHONE = [200, 130];
const QUERY = [200, 210];
const LATER = [200, 290];
const MOCK_DEVICES = { PELT_TEST_MOCK_CAPTURE_DEVICES: '1' };

function dunstctl(...args) {
  try {
    return execFileSync('dunstctl', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return null;
  }
}

// The desktop's notification service for this desktop's session bus.
async function startDunst() {
  const dunst = spawn('dunst', [], { stdio: 'ignore', env: process.env });
  await waitFor('dunst on the session bus', () => /^\d+$/.test(dunstctl('count', 'displayed') ?? ''));
  return { stop: () => { dunst.kill('SIGTERM'); } };
}

const displayed = () => Number(dunstctl('count', 'displayed'));
const dialogOf = (pid) => windowsNamed(OVERLAY_TITLE, pid)[0] ?? null;

// A point of the site view, in page coordinates, on the screen, in the
// window that runs now (a restart gives another).
function onScreen(app, [x, y]) {
  const g = geometry(app.id);
  const border = (g.width - CLIENT_WIDTH) / 2;
  return [g.x + border + x, g.y + border + BAR + y];
}

// The page loaded (its title says `title`) and its first button drawn: it
// takes clicks.
async function waitForPage(app, title) {
  await waitFor(`the page, ${title}`, () => app.title() === title);
  await waitForShot('the page\'s buttons drawn', join(artifacts, 'permission-page.png'), (shot) =>
    near(pixel(shot, ...onScreen(app, NOTIFY)), TARGET));
}

async function waitForDialog(app) {
  const dialog = await waitFor('the permission dialog', () => dialogOf(app.run.pid));
  await waitFor('the dialog in front', () => activeWindow() === Number(dialog));
  // Drawn: the dim layer lies over the page's white top right (in either
  // theme of the desktop, the white is gone).
  await waitForShot('the permission dialog drawn', join(artifacts, 'permission-dialog.png'), (shot) =>
    !near(pixel(shot, ...onScreen(app, [1000, 20])), [255, 255, 255], 40));
  return dialog;
}

// The dialog's buttons from the keyboard: the first Tab reaches 拒绝, the
// second 允许 (nothing has the focus before, so Enter alone answers nothing).
async function answer(pid, choice) {
  xdotool('key', 'Return');
  // Time for the dialog to go, were Enter alone an answer.
  await sleep(300);
  assert.ok(dialogOf(pid), 'Enter alone answered nothing');
  xdotool('key', ...(choice === 'allow' ? ['Tab', 'Tab'] : ['Tab']), 'Return');
  await waitFor('the dialog gone', () => !dialogOf(pid));
}

const permissionsFile = (profile) => join(profile.data, 'app.ferrow.desktop', 'permissions.json');
const remembered = (profile) => JSON.parse(readFileSync(permissionsFile(profile), 'utf8'));

// Clicks a point of the site view of the window that runs now.
function click(app, point) {
  const [x, y] = onScreen(app, point);
  xdotool('mousemove', '--sync', String(x), String(y));
  xdotool('click', '1');
}

// Starts the program again on the same profile and site.
async function restart(app, env = {}) {
  await stop(app.run);
  app.run = launch(app.profile, [], env);
  app.id = await waitFor('the shell window', () => shellWindow(app.run.pid));
  app.title = () => windowTitle(app.id);
}

// Ends the program that runs now (perhaps a restarted one) and the rest.
async function closeApp(app) {
  if (!app)
    return;
  await stop(app.run);
  await app.close();
}

async function hideByShortcut(app) {
  xdotool('windowactivate', '--sync', app.id);
  await waitFor('the window in front', () => activeWindow() === Number(app.id));
  tap('ctrl+alt+g');
  await waitFor('the window hidden', () => !isMapped(app.id));
}

describe('notifications', () => {
  let dunst;
  let app;
  before(async () => {
    dunst = await startDunst();
    app = await showSite('/permissions.html');
    await waitForPage(app, 'loaded default');
  });
  after(async () => {
    await closeApp(app);
    dunst?.stop();
  });

  test('asked in the program\'s dialog; 允许 lets the notification reach the desktop', async () => {
    click(app, NOTIFY);
    await waitForDialog(app);
    screenshot(join(artifacts, 'permission-dialog-light.png'));
    await answer(app.run.pid, 'allow');
    await waitFor('the answer in the page', () => app.title().startsWith('notification'));
    await waitFor('a notification on the desktop', () => displayed() === 1);
    assert.deepEqual(remembered(app.profile), { [app.site.url('/').slice(0, -1)]: { notifications: 'allow' } });
  });

  test('a click on the notification wakes the hidden window on the site', async () => {
    await hideByShortcut(app);
    dunstctl('action', '0');
    await waitFor('the window back', () => isMapped(app.id));
    await waitFor('the page told of the click', () => app.title() === 'notification clicked');
    await waitFor('the window in front', () => activeWindow() === Number(app.id));
  });

  test('after a restart the site is allowed already, without a dialog', async () => {
    await restart(app);
    await waitFor('the page', () => app.title() === 'loaded granted');
    const before = displayed();
    click(app, NOTIFY);
    await waitFor('the answer', () => app.title() !== 'loaded granted');
    await waitFor('another notification', () => displayed() > before);
    assert.equal(dialogOf(app.run.pid), null);
  });
});

describe('拒绝, and a request while the window is hidden', () => {
  let app;
  // The dark screenshot: the dialog follows the desktop's theme.
  const dark = { GTK_THEME: 'Adwaita:dark' };
  before(async () => {
    app = await showSite('/permissions.html', { env: dark });
    await waitForPage(app, 'loaded default');
  });
  after(() => closeApp(app));

  test('the request waits while the window is in the tray and is asked when it comes back', async () => {
    click(app, LATER);
    await waitFor('the timer set', () => app.title() === 'asking soon');
    await hideByShortcut(app);
    await waitFor('the page asking', () => app.title() === 'asking');
    // Time for a dialog to show, were one shown while the window is away.
    await sleep(1500);
    assert.equal(dialogOf(app.run.pid), null, 'no dialog while the window is away');
    // A second start brings the window back.
    const second = launch(app.profile, [], dark);
    assert.equal(await second.exited, 0);
    await waitForDialog(app);
    assert.equal(app.title(), 'asking', 'the page is still waiting, unblocked');
    screenshot(join(artifacts, 'permission-dialog-dark.png'));
    await answer(app.run.pid, 'deny');
    await waitFor('the answer', () => app.title() === 'notifications denied');
    assert.deepEqual(Object.values(remembered(app.profile)), [{ notifications: 'deny' }]);
  });

  test('拒绝 is remembered across a restart', async () => {
    await restart(app, dark);
    // The engine shows a refused site Notification.permission "default"
    // (not "denied"), but asks nothing: the remembered answer stands.
    await waitFor('the page', () => app.title()?.startsWith('loaded'));
    click(app, NOTIFY);
    await waitFor('the answer', () => app.title() === 'notifications denied');
    assert.equal(dialogOf(app.run.pid), null);
  });
});

describe('the microphone, with stand-in devices', () => {
  test('允许 gives the site a live track; the query says granted', async () => {
    const app = await showSite('/permissions.html', { env: MOCK_DEVICES });
    try {
      await waitForPage(app, 'loaded default');
      click(app, MICROPHONE);
      await waitForDialog(app);
      screenshot(join(artifacts, 'permission-dialog-microphone.png'));
      await answer(app.run.pid, 'allow');
      await waitFor('the stream', () => app.title().startsWith('microphone'));
      // The title also says whether the engine has RTCPeerConnection: Debian's
      // WebKitGTK is built without WebRTC, so it may be absent.
      assert.match(app.title(), /^microphone live (function|undefined)$/);
      click(app, QUERY);
      await waitFor('the query', () => app.title().startsWith('query'));
      assert.equal(app.title(), 'query granted');
    } finally {
      await closeApp(app);
    }
  });

  test('拒绝 gives NotAllowedError, then and without asking again', async () => {
    const app = await showSite('/permissions.html', { env: MOCK_DEVICES });
    try {
      await waitForPage(app, 'loaded default');
      click(app, MICROPHONE);
      await waitForDialog(app);
      await answer(app.run.pid, 'deny');
      await waitFor('the refusal', () => app.title() === 'microphone NotAllowedError');
      click(app, QUERY);
      await waitFor('the query', () => app.title() === 'query denied');
      click(app, MICROPHONE);
      await waitFor('the refusal again', () => app.title() === 'microphone NotAllowedError');
      assert.equal(dialogOf(app.run.pid), null);
    } finally {
      await closeApp(app);
    }
  });
});

// The stand-in notification service, with the lines it printed so far.
async function startCountingService() {
  const service = spawn(process.env.PELT_NOTIFICATION_SERVICE, [], { stdio: ['ignore', 'pipe', 'ignore'] });
  const lines = [];
  let rest = '';
  service.stdout.on('data', (chunk) => {
    const parts = (rest + chunk).split('\n');
    rest = parts.pop();
    lines.push(...parts);
  });
  await waitFor('the stand-in notification service', () => lines.includes('ready'));
  const notified = () => lines.filter((line) => line.startsWith('notify ')).map((line) => {
    const [head, title, body] = line.split('\t');
    const [, id, titleBytes, bodyBytes] = head.split(' ');
    return { id: Number(id), titleBytes: Number(titleBytes), bodyBytes: Number(bodyBytes), title, body };
  });
  return { notified, stop: () => service.kill('SIGTERM') };
}

describe('a flood of notifications', () => {
  let service;
  let app;
  before(async () => {
    service = await startCountingService();
    // The site is allowed to notify already.
    const profile = makeProfile();
    const folder = join(profile.data, 'app.ferrow.desktop');
    mkdirSync(folder, { recursive: true });
    app = await showSite('/notification-flood.html', { profile });
    writeFileSync(join(folder, 'permissions.json'),
      JSON.stringify({ [app.site.url('/').slice(0, -1)]: { notifications: 'allow' } }));
    await restart(app);
    await waitForPage(app, 'loaded granted');
  });
  after(async () => {
    await closeApp(app);
    service?.stop();
  });

  test('a burst of a thousand reaches the desktop as a few, and ones that count the rest', async () => {
    click(app, [200, 50]);
    await waitFor('the burst sent', () => app.title() === 'burst sent');
    // The engine hands the thousand over for a few seconds: the desktop
    // gets the first three at once, then about one a second that says how
    // many more arrived, until every one is shown or counted.
    const accounted = () => service.notified().reduce((sum, n) =>
      sum + (n.body.startsWith('另有 ') ? Number(n.body.split(' ')[1]) : 1), 0);
    await waitFor('all thousand shown or counted', () => accounted() === 1000, 30000);
    const started = service.notified().length;
    // Time for one more, were the count not the end of it.
    await sleep(2000);
    const notified = service.notified();
    assert.equal(notified.length, started, 'nothing after the count is complete');
    assert.ok(notified.length <= 15, `${notified.length} notifications for a burst of 1000`);
    assert.match(notified.at(-1).title, /^burst 999 /, 'the last says the latest title');
    for (const n of notified) {
      assert.ok(n.titleBytes <= 100 * 3, `title cut: ${n.titleBytes} bytes`);
      assert.ok(n.bodyBytes <= 500 * 3, `body cut: ${n.bodyBytes} bytes`);
    }
    assert.equal(dialogOf(app.run.pid), null);
  });

  test('five at one a second all arrive', async () => {
    await sleep(3000); // the site's allowance is back
    const before = service.notified().length;
    click(app, [200, 130]);
    await waitFor('the five sent', () => app.title() === 'paced sent', 15000);
    await waitFor('the five at the desktop', () => service.notified().length >= before + 5);
    const paced = service.notified().slice(before);
    assert.deepEqual(paced.map((n) => n.title), ['paced 0', 'paced 1', 'paced 2', 'paced 3', 'paced 4']);
  });
});

describe('a frame of another origin that the site embeds', () => {
  // The frame is at localhost, the site at 127.0.0.1. Without the site's
  // delegation (the frame's allow attribute) the engine refuses the frame
  // itself: the program is never asked and shows no dialog.
  const refused = [
    ['ask=camera', 'frame camera NotAllowedError'],
    ['ask=notifications', 'frame notifications denied'],
  ];
  for (const [query, outcome] of refused) {
    test(`${query}: refused without a dialog`, async () => {
      const app = await showSite(`/embedding.html?${query}`, { env: MOCK_DEVICES });
      try {
        await waitFor('the refusal', () => app.title() === outcome || dialogOf(app.run.pid), 20000);
        assert.equal(app.title(), outcome);
        // Time for a dialog to show, were the program asked after all.
        await sleep(1000);
        assert.equal(dialogOf(app.run.pid), null);
      } finally {
        await closeApp(app);
      }
    });
  }

  // Delegated by the site (allow="camera"), the request reaches the
  // program like the site's own; WebKitGTK does not say which frame asks,
  // so it is asked, and remembered, in the site's name.
  test('ask=camera&allow=camera: asked in the site\'s name', async () => {
    const app = await showSite('/embedding.html?ask=camera&allow=camera', { env: MOCK_DEVICES });
    try {
      await waitForDialog(app);
      await answer(app.run.pid, 'deny');
      await waitFor('the refusal', () => app.title() === 'frame camera NotAllowedError');
      assert.deepEqual(remembered(app.profile), { [app.site.url('/').slice(0, -1)]: { camera: 'deny' } });
    } finally {
      await closeApp(app);
    }
  });
});

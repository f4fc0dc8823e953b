// The bar's buttons, the dialogs over the window and quitting, end to end:
// the real program with a saved site, driven with the pointer and keys.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  artifacts, geometry, launch, near, pixel, screenshot, waitFor, windowsNamed, wmState, wmctrl,
  xdotool,
} from './desktop.mjs';
import { BAR, OVERLAY_TITLE, showSite } from './running-site.mjs';

// Buttons of the bar, from its right end (44 px each).
const BUTTON = { close: 22, max: 66, min: 110, settings: 154 };
// Buttons of the close confirmation, from the centre of the overlay.
const CONFIRM = { cancel: [-78, 68], quit: [17, 68], tray: [131, 68] };
// The settings form's 取消, from the centre of the overlay.
const SETTINGS_CANCEL = [44, 183];

function overlay(app) {
  return windowsNamed(OVERLAY_TITLE, app.run.pid)[0] ?? null;
}

// The overlay lies exactly on the shell window's client area: what is left
// around it is GTK's border, the same on every side.
function coversClientArea(mainId, overlayId) {
  const m = geometry(mainId);
  const o = geometry(overlayId);
  const side = (m.width - o.width) / 2;
  return side === (m.height - o.height) / 2 && side >= 0 && side <= 12 &&
    o.x - m.x === side && o.y - m.y === side ? true : `${JSON.stringify(m)} vs ${JSON.stringify(o)}`;
}

// GTK's border around the client area, measured at the start (1040 wide).
let border = null;

function clickBar(app, button) {
  const g = geometry(app.id);
  border ??= (g.width - 1040) / 2;
  const side = /MAXIMIZED/.test(wmState(app.id)) ? 0 : border;
  const width = g.width - 2 * side;
  xdotool('mousemove', '--sync', String(g.x + side + width - BUTTON[button]), String(g.y + side + 20));
  xdotool('click', '1');
}

function clickConfirm(overlayId, button) {
  const o = geometry(overlayId);
  const [dx, dy] = button === 'settings-cancel' ? SETTINGS_CANCEL : CONFIRM[button];
  xdotool('mousemove', '--sync', String(o.x + o.width / 2 + dx), String(o.y + o.height / 2 + dy));
  xdotool('click', '1');
}

async function waitForOverlay(app) {
  return waitFor('the overlay', () => overlay(app));
}

async function waitForNoOverlay(app) {
  await waitFor('the overlay to go', () => overlay(app) === null);
}

describe('the bar and the dialogs over a site', () => {
  let app;
  before(async () => {
    app = await showSite('/click.html');
    await waitFor('the page', () => app.title() === 'Click page');
    await sleep(1500);
  });
  after(() => app.close());

  test('the close button shows the confirmation exactly over the client area', async () => {
    clickBar(app, 'close');
    const id = await waitForOverlay(app);
    await sleep(800);
    assert.equal(coversClientArea(app.id, id), true);
    const shot = screenshot(join(artifacts, 'confirm-over-site.png'));
    // This desktop has no compositor, so X ignores the overlay's alpha; the
    // site still shows under the dim layer instead of black. The page is
    // white there: white under rgba(18, 25, 22, 0.38).
    const { x, y } = app.client();
    const dimmedWhite = [165, 168, 166];
    assert.ok(near(pixel(shot, x + 1000, y + BAR + 20), dimmedWhite, 8),
      `dimmed site, got ${pixel(shot, x + 1000, y + BAR + 20)}`);
    xdotool('key', 'Escape');
    await waitForNoOverlay(app);
  });

  test('while a dialog is up, clicks and keys reach neither the bar nor the site', async () => {
    clickBar(app, 'settings');
    await waitForOverlay(app);
    await sleep(800);
    const before = app.defaultBrowser.opened().length;
    // The page's first link and the bar's maximise button sit under the dim layer.
    app.click(200, 50);
    clickBar(app, 'max');
    await sleep(1000);
    assert.equal(app.defaultBrowser.opened().length, before, 'no link reached the browser');
    assert.doesNotMatch(wmState(app.id), /MAXIMIZED/);
    clickConfirm(overlay(app), 'settings-cancel');
    await waitForNoOverlay(app);
    app.click(200, 50);
    await app.defaultBrowser.waitForOpened(before + 1);
  });

  test('Alt+F4 on the shell window and on the overlay ends in the one confirmation', async () => {
    xdotool('windowactivate', '--sync', app.id);
    xdotool('key', '--clearmodifiers', 'alt+F4');
    const id = await waitForOverlay(app);
    await sleep(500);
    xdotool('windowactivate', '--sync', id);
    xdotool('key', '--clearmodifiers', 'alt+F4');
    await sleep(800);
    assert.equal(windowsNamed(OVERLAY_TITLE, app.run.pid).length, 1);
    clickConfirm(id, 'cancel');
    await waitForNoOverlay(app);
    assert.equal(app.run.child.exitCode, null);
  });

  test('moving, resizing and maximising keep the overlay over the client area', async () => {
    clickBar(app, 'settings');
    const id = await waitForOverlay(app);
    const moves = [
      () => xdotool('windowmove', '--sync', app.id, '60', '40'),
      () => xdotool('windowsize', '--sync', app.id, '820', '600'),
      () => wmctrl('-i', '-r', app.id, '-b', 'add,maximized_vert,maximized_horz'),
      () => wmctrl('-i', '-r', app.id, '-b', 'remove,maximized_vert,maximized_horz'),
    ];
    for (const move of moves) {
      move();
      await waitFor('the overlay to follow', () => coversClientArea(app.id, id) === true, 5000)
        .catch(() => assert.fail(String(coversClientArea(app.id, id))));
    }
    // Escape again, on a dialog shown after an earlier one was closed by it.
    xdotool('key', 'Escape');
    await waitForNoOverlay(app);
  });

  test('the maximise and minimise buttons', async () => {
    clickBar(app, 'max');
    await waitFor('maximised', () => /MAXIMIZED_HORZ/.test(wmState(app.id)));
    clickBar(app, 'max');
    await waitFor('restored', () => !/MAXIMIZED_HORZ/.test(wmState(app.id)));
    clickBar(app, 'min');
    await waitFor('minimised', () => /HIDDEN/.test(wmState(app.id)));
    xdotool('windowactivate', app.id);
    await waitFor('back', () => !/HIDDEN/.test(wmState(app.id)));
  });
});

describe('leaving from the confirmation', () => {
  test('收起到托盘 hides the window; a second start brings it back usable', async () => {
    const app = await showSite('/click.html');
    try {
      await waitFor('the page', () => app.title() === 'Click page');
      await sleep(1000);
      clickBar(app, 'close');
      const id = await waitForOverlay(app);
      await sleep(800);
      clickConfirm(id, 'tray');
      await waitFor('the window hidden', () => app.title() === null || !xdotool('search', '--onlyvisible', '--pid', String(app.run.pid), '--name', '.').trim());
      const second = launch(app.profile);
      assert.equal(await second.exited, 0);
      await waitFor('the window back', () => xdotool('search', '--onlyvisible', '--pid', String(app.run.pid), '--name', 'Click page').trim());
      await sleep(800);
      const before = app.defaultBrowser.opened().length;
      app.click(200, 50);
      await app.defaultBrowser.waitForOpened(before + 1);
    } finally {
      await app.close();
    }
  });

  test('退出青舟 ends the program with 0', async () => {
    const app = await showSite('/click.html');
    try {
      await waitFor('the page', () => app.title() === 'Click page');
      await sleep(1000);
      clickBar(app, 'close');
      const id = await waitForOverlay(app);
      await sleep(800);
      clickConfirm(id, 'quit');
      assert.equal(await Promise.race([app.run.exited, sleep(10000).then(() => 'still running')]), 0);
    } finally {
      await app.close();
    }
  });
});

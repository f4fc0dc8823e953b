// The bar's buttons, the dialogs over the window and quitting, end to end:
// the real program with a saved site, driven with the pointer and keys.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  artifacts, countColour, geometry, launch, near, pixel, screenshot, waitFor, windowsNamed, wmState, wmctrl,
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

// White under the dim layer, rgba(18, 25, 22, 0.38): the dialog is drawn.
const DIMMED_WHITE = [165, 168, 166];

// Waits until the dialog's dim layer lies over a white part of the site
// (top right of the test page), and returns that screenshot.
async function waitForDim(app, name = 'dialog.png') {
  const { x, y } = app.client();
  let shot = null;
  await waitFor('the dialog drawn', () => {
    shot = screenshot(join(artifacts, name));
    return near(pixel(shot, x + 1000, y + BAR + 20), DIMMED_WHITE, 8);
  });
  return shot;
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
    // This desktop has no compositor, so X ignores the overlay's alpha; the
    // site still shows under the dim layer instead of black.
    await waitForDim(app, 'confirm-over-site.png');
    assert.equal(coversClientArea(app.id, id), true);
    xdotool('key', 'Escape');
    await waitForNoOverlay(app);
  });

  test('while a dialog is up, clicks and keys reach neither the bar nor the site', async () => {
    clickBar(app, 'settings');
    await waitForOverlay(app);
    await waitForDim(app);
    await sleep(300);
    const before = app.defaultBrowser.opened().length;
    // The page's first link and the bar's maximise button sit under the dim layer.
    app.click(200, 50);
    clickBar(app, 'max');
    await sleep(1000);
    assert.equal(app.defaultBrowser.opened().length, before, 'no link reached the browser');
    assert.doesNotMatch(wmState(app.id), /MAXIMIZED/);
    xdotool('key', 'Escape');
    await waitForNoOverlay(app);
    app.click(200, 50);
    await app.defaultBrowser.waitForOpened(before + 1);
  });

  test('Alt+F4 on the shell window and on the overlay ends in the one confirmation', async () => {
    xdotool('windowactivate', '--sync', app.id);
    xdotool('key', '--clearmodifiers', 'alt+F4');
    const id = await waitForOverlay(app);
    await waitForDim(app);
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
      await waitForDim(app);
      await sleep(300);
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
      await waitForDim(app);
      await sleep(300);
      clickConfirm(id, 'quit');
      assert.equal(await Promise.race([app.run.exited, sleep(10000).then(() => 'still running')]), 0);
    } finally {
      await app.close();
    }
  });
});

// Kept as artifacts for people to look at: both dialogs over a site, in the
// site's light and dark themes (no compositor on this desktop).
describe('the dialogs over a light and a dark site', () => {
  const themes = [
    // The card's colour, and the site's background under the dim layer.
    { name: 'light', page: '/click.html', title: 'Click page', card: [0xff, 0xfe, 0xfa], dimmed: [165, 168, 166] },
    { name: 'dark', page: '/theme-dark.html', title: 'Dark site, later', card: [0x22, 0x2a, 0x25], dimmed: [17, 22, 24] },
  ];
  for (const theme of themes) {
    test(`settings and confirmation, ${theme.name}`, async () => {
      const app = await showSite(theme.page);
      try {
        await waitFor('the page', () => app.title() === theme.title);
        await sleep(1000);
        for (const [button, dialog] of [['settings', 'settings'], ['close', 'confirm']]) {
          clickBar(app, button);
          await waitForOverlay(app);
          // The dialog's card takes the site's theme, and the site shows
          // dimmed around it: a large patch of each colour.
          const shotPath = join(artifacts, `${dialog}-over-site-${theme.name}.png`);
          await waitFor(`the ${theme.name} ${dialog} dialog`, () => {
            const shot = screenshot(shotPath);
            return countColour(shot, theme.card, 2) > 40000 && countColour(shot, theme.dimmed, 2) > 200000;
          });
          xdotool('key', 'Escape');
          await waitForNoOverlay(app);
          // As a person would: the window manager has let go of the
          // closed dialog by the time the next button is pressed.
          await sleep(500);
        }
      } finally {
        await app.close();
      }
    });
  }
});

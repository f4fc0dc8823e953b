// The bar's buttons, the dialogs over the window and quitting, end to end:
// the real program with a saved site, driven with the pointer and keys.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  activeWindow, artifacts, countColour, exitWithin, geometry, launch, makeProfile, screenSize, stop, waitFor,
  waitForShot, windowsNamed, wmState, wmctrl, xdotool,
} from './desktop.mjs';
import { TARGET, OVERLAY_TITLE, showSite } from './running-site.mjs';
import {
  barPageSettles, clickBar, clickDialog as clickConfirm, waitForBarPage, waitForDim, waitForNoOverlay, waitForOverlay,
} from './dialogs.mjs';

// The overlay lies exactly on the shell window's client area: what is left
// around it is GTK's border, the same on every side.
function coversClientArea(mainId, overlayId) {
  const m = geometry(mainId);
  const o = geometry(overlayId);
  const side = (m.width - o.width) / 2;
  return side === (m.height - o.height) / 2 && side >= 0 && side <= 12 &&
    o.x - m.x === side && o.y - m.y === side ? true : `${JSON.stringify(m)} vs ${JSON.stringify(o)}`;
}

describe('the bar and the dialogs over a site', () => {
  let app;
  before(async () => {
    app = await showSite('/click.html');
    await waitFor('the page', () => app.title() === 'Click page');
    await app.waitForDrawn(200, 50, TARGET, 'the first link drawn');
    // "Click page" ends where the stand-in's title does.
    await barPageSettles();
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
    const before = app.defaultBrowser.opened().length;
    // The page's first link and the bar's maximise button sit under the dim layer.
    app.click(200, 50);
    clickBar(app, 'max');
    // Time for either click to have gone through, were it let through.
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
    // Time for a second confirmation to show, were one made.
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
  // The close button on the click page, once it is drawn: the confirmation,
  // drawn too. Answers the overlay window.
  async function askToClose(app) {
    await waitFor('the page', () => app.title() === 'Click page');
    await app.waitForDrawn(200, 50, TARGET, 'the first link drawn');
    // The close button works on the drawn bar too: no wait for the bar's page.
    clickBar(app, 'close');
    const id = await waitForOverlay(app);
    await waitForDim(app);
    return id;
  }

  test('收起到托盘 hides the window; a second start brings it back usable', async () => {
    const app = await showSite('/click.html');
    try {
      const id = await askToClose(app);
      clickConfirm(id, 'tray');
      await waitFor('the window hidden', () => app.title() === null || !xdotool('search', '--onlyvisible', '--pid', String(app.run.pid), '--name', '.').trim());
      const second = launch(app.profile);
      assert.equal(await second.exited, 0);
      await waitFor('the window back', () => xdotool('search', '--onlyvisible', '--pid', String(app.run.pid), '--name', 'Click page').trim());
      await app.waitForDrawn(200, 50, TARGET, 'the first link drawn again');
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
      const id = await askToClose(app);
      clickConfirm(id, 'quit');
      assert.equal(await exitWithin(app.run, 10000), 0);
    } finally {
      await app.close();
    }
  });
});

// Kept as artifacts for people to look at: both dialogs over a site, in the
// site's light and dark themes (no compositor on this desktop).
describe('the dialogs over a light and a dark site', () => {
  const themes = [
    // The card's colour, the site's background, and that under the dim layer.
    // How the bar's page is known to be up: "Click page" ends where the
    // stand-in's title does; the dark site's title is wider.
    { name: 'light', page: '/click.html', title: 'Click page', card: [0xff, 0xfe, 0xfa], site: [0xff, 0xff, 0xff], dimmed: [165, 168, 166],
      barPage: barPageSettles },
    { name: 'dark', page: '/theme-dark.html', title: 'Dark site, later', card: [0x22, 0x2a, 0x25], site: [0x10, 0x14, 0x1a], dimmed: [17, 22, 24],
      barPage: waitForBarPage },
  ];
  for (const theme of themes) {
    test(`settings and confirmation, ${theme.name}`, async () => {
      const app = await showSite(theme.page);
      try {
        await waitFor('the page', () => app.title() === theme.title);
        // Away from the bar's buttons, where the pointer left from the test
        // before may show a button's tooltip over the page.
        await app.waitForDrawn(600, 300, theme.site, 'the site drawn');
        await theme.barPage(app);
        for (const [button, dialog] of [['settings', 'settings'], ['close', 'confirm']]) {
          clickBar(app, button);
          await waitForOverlay(app);
          // The dialog's card takes the site's theme, and the site shows
          // dimmed around it: a large patch of each colour.
          const shotPath = join(artifacts, `${dialog}-over-site-${theme.name}.png`);
          await waitForShot(`the ${theme.name} ${dialog} dialog`, shotPath, (shot) =>
            countColour(shot, theme.card, 2) > 40000 && countColour(shot, theme.dimmed, 2) > 200000);
          xdotool('key', 'Escape');
          await waitForNoOverlay(app);
          // As a person would: the window manager has let go of the
          // closed dialog by the time the next button is pressed.
          await waitFor('the shell window in front again', () => activeWindow() === Number(app.id));
        }
      } finally {
        await app.close();
      }
    });
  }
});

describe('the window where the user left it', () => {
  test('moved and resized, it comes back there; maximised, maximised; off every monitor, centred', async () => {
    const profile = makeProfile();
    const placeFile = join(profile.data, 'app.ferrow.desktop', 'window.json');
    const saved = () => (existsSync(placeFile) ? JSON.parse(readFileSync(placeFile, 'utf8')) : null);
    const start = async () => {
      const app = await showSite('/click.html', { profile });
      await waitFor('the page', () => app.title() === 'Click page');
      return app;
    };
    const end = async (app) => {
      await stop(app.run);
      await app.site.close();
    };
    try {
      let app = await start();
      xdotool('windowmove', '--sync', app.id, '90', '70');
      xdotool('windowsize', '--sync', app.id, '820', '560');
      const moved = geometry(app.id);
      await waitFor('the place kept', () => saved()?.x !== undefined && geometry(app.id).x === moved.x &&
        Math.abs(saved().width - moved.width) <= 24 && !saved().maximised, 10000);
      await end(app);

      app = await start();
      assert.deepEqual(geometry(app.id), moved, 'the same place and size');
      wmctrl('-i', '-r', app.id, '-b', 'add,maximized_vert,maximized_horz');
      await waitFor('maximised kept', () => saved()?.maximised === true, 10000);
      await end(app);

      app = await start();
      await waitFor('maximised again', () => /MAXIMIZED_HORZ/.test(wmState(app.id)));
      wmctrl('-i', '-r', app.id, '-b', 'remove,maximized_vert,maximized_horz');
      await waitFor('back to the size it had', () => geometry(app.id).width === moved.width);
      assert.deepEqual(geometry(app.id), moved, 'unmaximised, the place from before');
      await end(app);

      // A monitor that is gone (another area), then a place off the monitor.
      const screen = screenSize();
      for (const place of [
        { ...saved(), maximised: false, monitor: { x: 0, y: 0, width: screen.width * 2, height: screen.height } },
        { ...saved(), maximised: false, x: screen.width + 50 },
        '{"x": 1, broken',
      ]) {
        writeFileSync(placeFile, typeof place === 'string' ? place : JSON.stringify(place));
        app = await start();
        const { x, y, width, height } = geometry(app.id);
        assert.ok(Math.abs(x + width / 2 - screen.width / 2) <= 2, `centred horizontally (${x})`);
        assert.ok(Math.abs(y + height / 2 - screen.height / 2) <= 2, `centred vertically (${y})`);
        assert.ok(Math.abs(width - 1040) <= 24, `the default size (${width})`);
        if (typeof place === 'string')
          assert.match(app.run.stderr(), /忽略窗口位置记录/);
        await end(app);
      }
    } finally {
      profile.remove();
    }
  });
});

// Web apps that hold the user's work or take the screen, end to end: the
// page's leave question before quitting, and the page's full screen.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  activeWindow, artifacts, countDark, exitWithin, geometry, near, pixel, screenSize, screenshot, waitFor, waitForShot,
  wmState, xdotool,
} from './desktop.mjs';
import { fixtureRoot } from '../support/test-site.mjs';
import { BAR, OVERLAY_TITLE, showSite } from './running-site.mjs';
import { barPageSettles, clickBar, clickDialog, overlay, waitForDim } from './dialogs.mjs';

// Quits through the close confirmation, as a user does.
async function quitFromConfirmation(app) {
  await barPageSettles();
  clickBar(app, 'close');
  const id = await waitFor('the confirmation', () => overlay(app));
  await waitForDim(app, 'confirm-before-leave.png');
  clickDialog(id, 'quit');
}

// Types into the page's note: unsaved work, and the user's gesture the
// engine wants before a page may ask anything.
async function writeNote(app) {
  await waitFor('the page', () => ['Unsaved note', 'Hangs on leave'].includes(app.title()));
  // The note's field, white on the white page: its left border shows it drawn.
  await app.waitForDrawn(20, 100, (colour) => !near(colour, [255, 255, 255], 30), 'the note drawn');
  app.click(200, 100);
  xdotool('type', '--delay', '30', 'draft');
  const { x, y } = app.client();
  const text = { x: x + 24, y: y + BAR + 24, width: 200, height: 30 };
  await waitForShot('the draft shown in the note', join(artifacts, 'note-written.png'),
    (shot) => countDark(shot, text) > 60);
}

const exitOf = (app, ms) => exitWithin(app.run, ms);

describe('the page\'s leave question before quitting', () => {
  test('取消 (Escape) keeps the program and the text; 离开 quits', async () => {
    const app = await showSite('/unsaved.html');
    try {
      await writeNote(app);
      await quitFromConfirmation(app);
      await waitForDim(app, 'leave-dialog-light.png');
      assert.equal(await exitOf(app, 1500), 'still running', 'the page kept the program');
      xdotool('key', 'Escape');
      await waitFor('the dialog gone', () => overlay(app) === null ||
        !xdotool('search', '--onlyvisible', '--name', OVERLAY_TITLE).trim());
      assert.equal(await exitOf(app, 1000), 'still running');
      // Asked again, 离开 (Tab from 取消, which has the focus) lets it go.
      await quitFromConfirmation(app);
      const id = await waitFor('the leave question', () => overlay(app));
      await waitForDim(app, 'leave-dialog-light.png');
      await waitFor('the leave question in front', () => activeWindow() === Number(id));
      xdotool('key', 'Tab');
      xdotool('key', 'Return');
      assert.equal(await exitOf(app, 10000), 0);
    } finally {
      await app.close();
    }
  });

  test('the dialog follows the desktop\'s dark theme', async () => {
    const app = await showSite('/unsaved.html', { env: { GTK_THEME: 'Adwaita:dark' } });
    try {
      await writeNote(app);
      await quitFromConfirmation(app);
      const { x, y } = app.client();
      // The card's dark face in the middle of the window.
      let shot = null;
      await waitFor('the dark dialog', () => {
        shot = screenshot(join(artifacts, 'leave-dialog-dark.png'));
        const [r, g, b] = pixel(shot, x + 520 - 150, y + BAR + 300);
        return r < 60 && g < 60 && b < 60;
      });
      xdotool('key', 'Escape');
      assert.equal(await exitOf(app, 1500), 'still running');
    } finally {
      await app.close();
    }
  });

  test('a page that hangs in its leave handler still lets the program quit', async () => {
    const app = await showSite('/hangs-on-leave.html');
    try {
      await writeNote(app);
      const started = Date.now();
      await quitFromConfirmation(app);
      assert.equal(await exitOf(app, 15000), 0);
      assert.ok(Date.now() - started < 12000, `quit after ${Date.now() - started} ms`);
    } finally {
      await app.close();
    }
  });

  test('the session ending does not wait for the page', async () => {
    const app = await showSite('/unsaved.html');
    try {
      await writeNote(app);
      app.run.child.kill('SIGTERM');
      assert.equal(await exitOf(app, 5000), 0);
    } finally {
      await app.close();
    }
  });
});

describe('the page\'s full screen', () => {
  test('the site takes the whole screen without the bar; Escape gives both back', async () => {
    const app = await showSite('/full-screen.html');
    try {
      await waitFor('the page', () => app.title() === 'Slides');
      await app.waitForDrawn(1000, 20, [200, 30, 30], 'the slide drawn');
      const before = geometry(app.id);
      app.click(100, 50);
      await waitFor('full screen', () => /FULLSCREEN/.test(wmState(app.id)));
      await waitFor('the page told', () => app.title() === 'Slides full screen');
      const screen = screenSize();
      let shot = null;
      // The page's red reaches the screen's top edge: no bar over it.
      await waitFor('the bar gone', () => {
        shot = screenshot(join(artifacts, 'site-full-screen.png'));
        return near(pixel(shot, screen.width / 2, 5), [200, 30, 30], 12) &&
          near(pixel(shot, screen.width / 2, screen.height - 5), [200, 30, 30], 12);
      });
      xdotool('key', 'Escape');
      await waitFor('full screen left', () => !/FULLSCREEN/.test(wmState(app.id)));
      await waitFor('the page told', () => app.title() === 'Slides');
      await waitFor('the size back', () => {
        const g = geometry(app.id);
        return g.width === before.width && g.height === before.height;
      });
      const { x, y } = app.client();
      await waitFor('the bar back', () => {
        shot = screenshot(join(artifacts, 'site-after-full-screen.png'));
        return !near(pixel(shot, x + 400, y + 20), [200, 30, 30], 30) &&
          near(pixel(shot, x + 400, y + BAR + 200), [200, 30, 30], 12);
      });
    } finally {
      await app.close();
    }
  });
});

// The budget app of the link script's tests, served from their fixture.
describe('the site\'s own links, kept in the window by choice', () => {
  // Rows of the app page's links, in page coordinates.
  const REPORTS = [100, 60];
  // The sidebar's links, dark text on white, are on the screen.
  const sidebarDrawn = (app) => {
    const { x, y } = app.client();
    return waitForShot('the sidebar drawn', join(artifacts, 'sidebar.png'),
      (shot) => countDark(shot, { x, y: y + BAR + 40, width: 300, height: 40 }) > 30);
  };
  const PLAIN = [100, 140];
  const CROSS = [100, 180];

  test('the app routes its sidebar; a plain page loads; another site leaves', async () => {
    const app = await showSite('/app.html', { root: fixtureRoot, settings: { keep_site_links: true } });
    try {
      await waitFor('the page', () => app.title() === 'Budget app');
      await sidebarDrawn(app);
      app.click(...REPORTS);
      await waitFor('the app routed', () => app.title() === 'Budget app: reports');
      app.click(...CROSS);
      await app.defaultBrowser.waitForOpened(1);
      assert.deepEqual(app.defaultBrowser.opened().map((o) => new URL(o).host),
        [new URL(app.site.crossUrl('/')).host], 'only the other site went to the browser');
      app.click(...PLAIN);
      await waitFor('the plain page in the window', () => app.title() === 'Landing');
      assert.equal(app.defaultBrowser.opened().length, 1);
      assert.equal(app.site.requests.filter((r) => r.path === '/app.html').length, 1,
        'the sidebar never loaded a page');
    } finally {
      await app.close();
    }
  });

  test('off, as before: the sidebar goes to the browser', async () => {
    const app = await showSite('/app.html', { root: fixtureRoot });
    try {
      await waitFor('the page', () => app.title() === 'Budget app');
      await sidebarDrawn(app);
      app.click(...REPORTS);
      await app.defaultBrowser.waitForOpened(1);
      assert.match(app.defaultBrowser.opened()[0], /view=reports/);
    } finally {
      await app.close();
    }
  });
});

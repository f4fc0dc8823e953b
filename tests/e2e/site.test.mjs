// The website under the bar, end to end: the real program showing a site
// served on 127.0.0.1, with a stand-in default browser that records what it
// is asked to open.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startTestSite } from '../support/test-site.mjs';
import {
  activeWindow, artifacts, countDark, launch, makeProfile, near, pixel, screenshot, stop, waitFor, waitForShot,
  windowTitle, SHELL_TITLE, windowsNamed, xdotool,
} from './desktop.mjs';
import {
  BAR, CLIENT_WIDTH, DARK_BAR, OVERLAY_TITLE, TARGET, saveSettings, shellWindow, showSite,
} from './running-site.mjs';

describe('a saved site under the bar', () => {
  let app;
  before(async () => {
    app = await showSite('/click.html');
    await waitFor('the page title on the window', () => app.title() === 'Click page');
    await app.waitForDrawn(200, 50, TARGET, 'the first link drawn');
  });
  after(() => app.close());

  test('the site fills the window below the 40-pixel bar', () => {
    const shot = screenshot(join(artifacts, 'site.png'));
    const { x, y } = app.client();
    const target = [0xcc, 0xdd, 0xee]; // the first link's background
    assert.ok(near(pixel(shot, x + 30, y + BAR + 30), target), 'the page starts right below the bar');
    assert.ok(!near(pixel(shot, x + 30, y + BAR - 10), target), 'the bar is not the page');
  });

  test('same-site and cross-site links open in the default browser; the window stays', async () => {
    app.click(200, 50);
    app.click(200, 130);
    const opened = await app.defaultBrowser.waitForOpened(2);
    assert.deepEqual(opened, [app.site.url('/landing.html?from=same'), app.site.crossUrl('/landing.html?from=cross')]);
    // Time for the site view to have navigated too, were it let.
    await sleep(500);
    assert.equal(app.title(), 'Click page', 'the site view did not navigate');
  });

  test('a middle click opens the default browser too', async () => {
    app.click(200, 50, 2);
    const opened = await app.defaultBrowser.waitForOpened(3);
    assert.equal(opened[2], app.site.url('/landing.html?from=same'));
  });

  test('window.open with an https address goes to the default browser unless popups are allowed, with mailto nothing happens', async () => {
    app.click(200, 290);
    // The page's own window.open after a click: the program asks whether the
    // site may open popups; Escape leaves them unallowed, and the address
    // goes to the browser as it always did.
    const question = await waitFor('the popup question', () => windowsNamed(OVERLAY_TITLE, app.run.pid)[0] ?? null);
    await waitFor('the question in front', () => activeWindow() === Number(question));
    await waitFor('the question answered', () => {
      xdotool('key', 'Escape');
      return windowsNamed(OVERLAY_TITLE, app.run.pid).length === 0;
    }, 10000, 500);
    const opened = await app.defaultBrowser.waitForOpened(4);
    assert.equal(opened[3], app.site.url('/landing.html?from=window-open'));
    app.click(200, 370);
    app.click(200, 210); // a mail link
    // Time for either address to reach the browser, were it handed on.
    await sleep(1000);
    assert.equal(app.defaultBrowser.opened().length, 4, 'neither mail address was handed on');
    assert.equal(app.title(), 'Click page');
    assert.equal(windowsNamed('Click page', app.run.pid).length, 1, 'no new window');
  });

  test('an in-page anchor scrolls within the page', async () => {
    app.click(200, 450);
    await waitFor('the anchor jump', () => app.title() === 'Click page #bottom scrolled');
    assert.equal(app.defaultBrowser.opened().length, 4);
  });
});

describe('the title and the bar follow the site', () => {
  test('the trimmed title, its later change and the dark theme reach the window and the bar', async () => {
    const app = await showSite('/theme-dark.html');
    try {
      await waitFor('the trimmed title', () => app.title() === 'Dark site');
      await waitFor('the changed title', () => app.title() === 'Dark site, later');
      const { x, y } = app.client();
      const shot = await waitForShot('the bar and the window\'s edge dark', join(artifacts, 'site-dark.png'),
        (s) => near(pixel(s, x + 500, y + 20), DARK_BAR) && near(pixel(s, x - 2, y + 20), DARK_BAR, 10));
      assert.ok(near(pixel(shot, x + 500, y + 20), DARK_BAR), `dark bar, got ${pixel(shot, x + 500, y + 20)}`);
      // Without a compositor GTK draws the window's edge: it follows the bar.
      assert.ok(near(pixel(shot, x - 2, y + 20), DARK_BAR, 10), `dark edge, got ${pixel(shot, x - 2, y + 20)}`);
    } finally {
      await app.close();
    }
  });

  test('a blank title gives the host name', async () => {
    const app = await showSite('/blank-title.html');
    try {
      await waitFor('the host name as title', () => app.title() === '127.0.0.1');
    } finally {
      await app.close();
    }
  });

  test('a page that keeps its main thread busy does not hang the program', async () => {
    const app = await showSite('/busy.html');
    try {
      await waitFor('the busy page to finish', () => app.title() === 'Busy page, done', 20000);
      assert.equal(app.run.child.exitCode, null);
    } finally {
      await app.close();
    }
  });
});

describe('start-up with a website that answers late', () => {
  test('the bar shows at once, and the page and its title follow when they come', async () => {
    const app = await showSite('/slow.html?ms=8000');
    try {
      // The bar's buttons are its darkest pixels; until the shell page has
      // loaded, the bar is one flat colour.
      const buttons = () => {
        const shot = screenshot(join(artifacts, 'slow-site-bar.png'));
        const { x, y } = app.client();
        return countDark(shot, { x: x + CLIENT_WIDTH - 160, y, width: 160, height: BAR });
      };
      await waitFor('the bar\'s buttons', () => buttons() > 20, 5000, 250);
      assert.equal(app.title(), SHELL_TITLE, 'the website had not answered yet');
      await waitFor('the late page\'s title', () => app.title() === 'Slow page', 15000);
    } finally {
      await app.close();
    }
  });
});

describe('frames and the page itself', () => {
  test('data: and blob: frames show their content and run their scripts', async () => {
    const app = await showSite('/frames.html');
    try {
      await waitFor('both frames to report', () => app.title() === 'frames: data ran, blob ran');
    } finally {
      await app.close();
    }
  });

  test('the page itself cannot be replaced by data:, blob: or about:blank', async () => {
    const app = await showSite('/top-navigation.html');
    try {
      await waitFor('the page to stay', () => app.title() === 'top-navigation: stayed', 20000);
    } finally {
      await app.close();
    }
  });
});

describe('what the site cannot do', () => {
  test('the site finds no way to call the host', async () => {
    const profile = makeProfile();
    const site = await startTestSite();
    saveSettings(profile, site.url('/reach-host.html'));
    const run = launch(profile);
    try {
      const id = await waitFor('the shell window', () => shellWindow(run.pid));
      const verdict = await waitFor('the verdict', () => {
        const title = windowTitle(id);
        return title?.startsWith('host-reach: ') && title !== 'host-reach: running' && title;
      });
      assert.match(verdict, /^host-reach: (none|refused)$/);
    } finally {
      await stop(run);
      await site.close();
      profile.remove();
    }
  });

  test('the site cannot see the metadata channel, and a theme change alone still reaches the bar', async () => {
    const app = await showSite('/find-channel.html');
    try {
      const verdict = await waitFor('the verdict', () => {
        const title = app.title();
        return title?.startsWith('channel: ') && title !== 'channel: looking' && title;
      });
      assert.equal(verdict, 'channel: none');
      const { x, y } = app.client();
      const shot = await waitForShot('the bar dark after the theme change', join(artifacts, 'site-theme-change.png'),
        (s) => near(pixel(s, x + 500, y + 20), DARK_BAR));
      assert.ok(near(pixel(shot, x + 500, y + 20), DARK_BAR), `dark bar, got ${pixel(shot, x + 500, y + 20)}`);
      assert.equal(app.title(), 'channel: none', 'nothing forged reached the window');
    } finally {
      await app.close();
    }
  });

  test('a failing default browser shows exactly one box', async () => {
    const app = await showSite('/click.html', { browser: 'none' });
    try {
      await waitFor('the page', () => app.title() === 'Click page');
      await app.waitForDrawn(200, 50, TARGET, 'the first link drawn');
      app.click(200, 50);
      const boxes = await waitFor('the message box', () => {
        const found = windowsNamed('Pelt · 浏览器');
        return found.length > 0 && found;
      });
      // Time for a second box to show, were one made.
      await sleep(1000);
      screenshot(join(artifacts, 'browser-error.png'));
      assert.equal(windowsNamed('Pelt · 浏览器').length, 1);
      assert.equal(boxes.length, 1);
      xdotool('key', '--window', boxes[0], 'Return');
    } finally {
      await app.close();
    }
  });
});

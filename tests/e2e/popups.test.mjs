// Sign-in windows end to end: a page on one local site (127.0.0.1) whose
// button opens a sign-in window on another (localhost, another port) that
// posts the user back to its opener and closes. Asked once in the program's
// dialog; 允许 opens the window in the program, remembered across a
// restart; 拒绝 hands the address to the (stand-in) default browser as
// before; a page opening fifty windows gets a few.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  activeWindow, artifacts, countDark, geometry, launch, screenshot, stop, waitFor, waitForColour, waitForShot,
  windowTitle, windowsNamed, wmctrl, xdotool,
} from './desktop.mjs';
import { waitForCard } from './dialogs.mjs';
import { isMapped, tap } from './keys.mjs';
import { CLIENT_WIDTH, OVERLAY_TITLE, TARGET, pages, shellWindow, showSite } from './running-site.mjs';
import { startTestSite } from '../support/test-site.mjs';

const SIGN_IN = [200, 50];
const FLOOD = [200, 130];
const PING = [200, 210];
const POPUP_BAR = 32;

const dialogOf = (pid) => windowsNamed(OVERLAY_TITLE, pid)[0] ?? null;
const permissionsFile = (profile) => join(profile.data, 'app.ferrow.desktop', 'permissions.json');
const remembered = (profile) => JSON.parse(readFileSync(permissionsFile(profile), 'utf8'));

async function waitForDialog(pid) {
  const dialog = await waitFor('the permission dialog', () => dialogOf(pid));
  await waitForCard(dialog, 'popup-permission-card.png');
  return dialog;
}

// The dialog's buttons from the keyboard: the first Tab reaches 拒绝, the
// second 允许.
async function answer(pid, choice) {
  xdotool('key', ...(choice === 'allow' ? ['Tab', 'Tab'] : ['Tab']), 'Return');
  await waitFor('the dialog gone', () => !dialogOf(pid));
}

// Closes window `id` as the user does, through the window manager (which
// asks the program). xdotool's windowclose destroys the window behind the
// toolkit's back instead, and the toolkit's next request on it is an X
// error that ends the program.
const closeWindow = (id) => wmctrl('-i', '-c', String(id));

// The program's popup windows: its windows named after the provider's host.
const popupsOf = (pid, host) => windowsNamed(host, pid);

// The page of the program's window drawn, down to its last button (#cde):
// it takes clicks. The window is asked afresh, as a restart brings another.
function buttonsDrawn(app) {
  return waitForColour('the page\'s buttons drawn', join(artifacts, 'sign-in-app.png'), () => {
    const g = geometry(app.id);
    const border = (g.width - CLIENT_WIDTH) / 2;
    return [g.x + border + 400, g.y + border + 40 + PING[1]];
  }, TARGET);
}

// The provider's form drawn in popup window `id`: its button's label and the
// field's border, dark on the white page (a window not yet painted is one
// flat colour).
function formDrawn(id) {
  return waitForShot('the sign-in form drawn', join(artifacts, 'sign-in-form.png'), (shot) => {
    const g = geometry(id);
    const dark = countDark(shot, { x: g.x + 20, y: g.y + POPUP_BAR + 20, width: 300, height: 110 });
    return dark > 30 && dark < (300 * 110) / 2;
  });
}

// Clicks a point of the page of a popup window, below its bar.
function clickInPopup(id, x, y) {
  const g = geometry(id);
  xdotool('mousemove', '--sync', String(g.x + x), String(g.y + POPUP_BAR + y));
  xdotool('click', '1');
}

async function startApp(provider, { env = {}, theme = '', profileSetup } = {}) {
  const query = `?provider=${encodeURIComponent(provider.crossOrigin)}${theme ? `&theme=${theme}` : ''}`;
  const app = await showSite(`/sign-in-app.html${query}`, { env });
  profileSetup?.(app);
  await waitFor('the page', () => app.title() === 'app ready');
  await buttonsDrawn(app);
  return app;
}

async function restart(app, env = {}) {
  await stop(app.run);
  app.run = launch(app.profile, [], env);
  app.id = await waitFor('the shell window', () => shellWindow(app.run.pid));
  app.title = () => windowTitle(app.id);
  const client = () => {
    const g = geometry(app.id);
    const border = (g.width - CLIENT_WIDTH) / 2;
    return { x: g.x + border, y: g.y + border };
  };
  app.click = (x, y) => {
    const origin = client();
    xdotool('mousemove', '--sync', String(origin.x + x), String(origin.y + 40 + y));
    xdotool('click', '1');
  };
  await waitFor('the page', () => app.title() === 'app ready');
  await buttonsDrawn(app);
}

async function signIn(app, provider, user) {
  const host = new URL(provider.crossOrigin).host;
  const [popup] = await waitFor('the sign-in window', () => {
    const found = popupsOf(app.run.pid, host);
    return found.length ? found : null;
  });
  await waitFor('the provider page', () => provider.requests.some((r) => r.path === '/sign-in-provider.html'));
  await formDrawn(popup);
  clickInPopup(popup, 40, 40);
  xdotool('type', '--delay', '40', user);
  xdotool('key', 'Return');
  await waitFor('the site told of the sign-in', () => app.title() === `signed in as ${user}`);
  await waitFor('the sign-in window closed', () => popupsOf(app.run.pid, host).length === 0);
  return popup;
}

describe('sign-in window', () => {
  let provider;
  let app;
  before(async () => {
    provider = await startTestSite({ root: pages });
    app = await startApp(provider);
  });
  after(async () => {
    if (app) {
      await stop(app.run);
      await app.close();
    }
    await provider?.close();
  });

  test('the first time the dialog asks; 允许 opens the window in the program, over its window', async () => {
    const host = new URL(provider.crossOrigin).host;
    app.click(...SIGN_IN);
    await waitForDialog(app.run.pid);
    // Nothing of the provider loads before the user agrees.
    assert.equal(provider.requests.filter((r) => r.path === '/sign-in-provider.html').length, 0);
    screenshot(join(artifacts, 'popup-permission-dialog.png'));
    await answer(app.run.pid, 'allow');
    const [popup] = await waitFor('the sign-in window', () => {
      const found = popupsOf(app.run.pid, host);
      return found.length ? found : null;
    });
    await waitFor('the provider page', () => provider.requests.some((r) => r.path === '/sign-in-provider.html'));
    const centre = (g) => [g.x + g.width / 2, g.y + g.height / 2];
    await waitFor('the sign-in window sized and centred', () => {
      const g = geometry(popup);
      const [mx, my] = centre(geometry(app.id));
      const [px, py] = centre(g);
      return Math.abs(g.width - 480) <= 60 && Math.abs(g.height - (560 + POPUP_BAR)) <= 60 &&
        Math.abs(mx - px) < 40 && Math.abs(my - py) < 40;
    });
    await formDrawn(popup);
    // Sized as the page asked, centred over the program's window.
    const own = geometry(popup);
    const main = geometry(app.id);
    assert.ok(Math.abs(own.width - 480) <= 60, `width ${own.width}`);
    assert.ok(Math.abs(own.height - (560 + POPUP_BAR)) <= 60, `height ${own.height}`);
    const [mx, my] = centre(main);
    const [px, py] = centre(own);
    assert.ok(Math.abs(mx - px) < 40 && Math.abs(my - py) < 40, `centred: ${[mx, my]} vs ${[px, py]}`);
    screenshot(join(artifacts, 'popup-light.png'));
    assert.deepEqual(remembered(app.profile), { [app.site.origin]: { popups: 'allow' } });
  });

  test('signing in reaches the site, the window closes, the browser is asked for nothing', async () => {
    const host = new URL(provider.crossOrigin).host;
    const [popup] = popupsOf(app.run.pid, host);
    clickInPopup(popup, 40, 40);
    xdotool('type', '--delay', '40', 'alice');
    xdotool('key', 'Return');
    await waitFor('the site told of the sign-in', () => app.title() === 'signed in as alice');
    await waitFor('the sign-in window closed', () => popupsOf(app.run.pid, host).length === 0);
    assert.deepEqual(app.defaultBrowser.opened(), []);
  });

  test('after a restart the answer holds: no dialog, the window opens', async () => {
    await restart(app);
    app.click(...SIGN_IN);
    await signIn(app, provider, 'bob');
    assert.equal(dialogOf(app.run.pid), null);
    assert.deepEqual(app.defaultBrowser.opened(), []);
  });

  test('fifty windows in a loop, click after click: a few open, the program stays responsive', async () => {
    const host = new URL(provider.crossOrigin).host;
    // The engine lets one window through per click; the program lets a
    // site have three at once.
    let opened = 0;
    for (let click = 0; click < 5; click += 1) {
      app.click(...FLOOD);
      await waitFor('the loop done', () => app.title().startsWith('opened'));
      // Of the windows the page was told it opened, those the program lets
      // through are on the screen before the next click.
      opened += Number(app.title().match(/^opened (\d+)/)[1]);
      const shown = Math.min(opened, 3);
      await waitFor(`${shown} windows on the screen`, () => popupsOf(app.run.pid, host).length >= shown);
      app.click(...PING);
      await waitFor('the page answers', () => app.title() === `pong ${click + 1}`, 3000);
    }
    // A window let through beyond the three would show by now.
    await sleep(1000);
    assert.equal(popupsOf(app.run.pid, host).length, 3);
    assert.deepEqual(app.defaultBrowser.opened(), []);
    screenshot(join(artifacts, 'popup-flood.png'));
  });

  test('hiding the window takes its popups along; waking brings them back', async () => {
    const host = new URL(provider.crossOrigin).host;
    const popups = popupsOf(app.run.pid, host);
    xdotool('windowactivate', '--sync', app.id);
    await waitFor('the window in front', () => activeWindow() === Number(app.id));
    tap('ctrl+alt+g');
    await waitFor('the window hidden', () => !isMapped(app.id));
    await waitFor('its popups hidden', () => popups.every((id) => !isMapped(id)));
    tap('ctrl+alt+g');
    await waitFor('the window back', () => isMapped(app.id));
    await waitFor('its popups back', () => popups.every((id) => isMapped(id)));
  });
});

describe('拒绝', () => {
  test('the address goes to the default browser as before, and the answer is kept', async () => {
    const provider = await startTestSite({ root: pages });
    const app = await startApp(provider);
    try {
      app.click(...SIGN_IN);
      await waitForDialog(app.run.pid);
      await answer(app.run.pid, 'deny');
      const [address] = await app.defaultBrowser.waitForOpened(1, 10000);
      assert.match(address, new RegExp(`^${provider.crossOrigin}/sign-in-provider\\.html\\?app=`));
      assert.equal(popupsOf(app.run.pid, new URL(provider.crossOrigin).host).length, 0);
      assert.equal(provider.requests.filter((r) => r.path === '/sign-in-provider.html').length, 0);
      assert.deepEqual(remembered(app.profile), { [app.site.origin]: { popups: 'deny' } });
      // Asked no more: the next click goes straight to the browser.
      app.click(...SIGN_IN);
      await app.defaultBrowser.waitForOpened(2, 10000);
      assert.equal(dialogOf(app.run.pid), null);
      // Fifty windows in one click: the click's one and a few more reach the
      // browser, not fifty.
      app.click(...FLOOD);
      await waitFor('the loop done', () => app.title().startsWith('opened'));
      await app.defaultBrowser.waitForOpened(6, 10000);
      app.click(...PING);
      await waitFor('the page answers', () => app.title() === 'pong 1');
      await sleep(1000);
      assert.equal(app.defaultBrowser.opened().length, 6);
      // The next click still opens its window in the browser at once.
      app.click(...SIGN_IN);
      await app.defaultBrowser.waitForOpened(7, 10000);
    } finally {
      await stop(app.run);
      await app.close();
      await provider.close();
    }
  });
});

describe('dark', () => {
  test('the popup\'s bar follows the program\'s dark bar', async () => {
    const provider = await startTestSite({ root: pages });
    const app = await startApp(provider, { theme: 'dark' });
    try {
      app.click(...SIGN_IN);
      await waitForDialog(app.run.pid);
      await answer(app.run.pid, 'allow');
      const host = new URL(provider.crossOrigin).host;
      const [popup] = await waitFor('the sign-in window', () => {
        const found = popupsOf(app.run.pid, host);
        return found.length ? found : null;
      });
      const { pixel, near, DARK } = await import('./desktop.mjs').then((m) => ({ ...m, DARK: [0x1d, 0x20, 0x1f] }));
      const bar = (shot) => {
        const g = geometry(popup);
        return pixel(shot, g.x + g.width - 80, g.y + 6);
      };
      const shot = await waitForShot('the popup\'s bar drawn dark', join(artifacts, 'popup-dark.png'),
        (seen) => near(bar(seen), DARK, 10));
      const g = geometry(popup);
      assert.ok(near(pixel(shot, g.x + g.width - 80, g.y + 6), DARK, 10), 'a dark bar');
    } finally {
      await stop(app.run);
      await app.close();
      await provider.close();
    }
  });
});

// Windows opened blank, as a slide deck's speaker view (written by the
// page), a notebook server's "New notebook" (pointed somewhere a moment
// later) and its "Download as" (pointed at a file) open them.
const WRITE = [200, 50];
const LATER = [200, 130];
const DOWNLOAD = [200, 210];
const DIGEST = [200, 290];
const LATE = [200, 370];

async function startBlankApp(provider) {
  const app = await showSite(`/blank-windows.html?provider=${encodeURIComponent(provider.crossOrigin)}`);
  await waitFor('the page', () => app.title() === 'Blank windows');
  await waitForColour('the page\'s buttons drawn', join(artifacts, 'blank-windows-app.png'), () => {
    const g = geometry(app.id);
    const border = (g.width - CLIENT_WIDTH) / 2;
    return [g.x + border + 400, g.y + border + 40 + DOWNLOAD[1]];
  }, TARGET);
  return app;
}

// The program's window in front again once a popup has gone.
async function inFront(app) {
  xdotool('windowactivate', '--sync', app.id);
  await waitFor('the window in front', () => activeWindow() === Number(app.id));
}

async function oneWindowNamed(pid, host) {
  const [id] = await waitFor(`a window of ${host}`, () => {
    const found = popupsOf(pid, host);
    return found.length === 1 ? found : null;
  });
  return id;
}

describe('blank windows', () => {
  test('asked first; allowed, a written window and a window sent elsewhere open as popups', async () => {
    const provider = await startTestSite({ root: pages });
    const app = await startBlankApp(provider);
    try {
      const own = new URL(app.site.origin).host;
      const other = new URL(provider.crossOrigin).host;
      app.click(...WRITE);
      await waitFor('the page wrote into its window', () => app.title() === 'written 1');
      await waitForDialog(app.run.pid);
      await answer(app.run.pid, 'allow');
      // The page the site wrote is the site's: its bar names the site.
      const written = await oneWindowNamed(app.run.pid, own);
      await waitForShot('the written notes drawn', join(artifacts, 'blank-written.png'), (shot) => {
        const g = geometry(written);
        return countDark(shot, { x: g.x + 10, y: g.y + POPUP_BAR + 5, width: 300, height: 40 }) > 300 * 40 / 2;
      });
      closeWindow(written);
      await waitFor('the written window closed', () => popupsOf(app.run.pid, own).length === 0);

      app.click(...LATER);
      await waitFor('the page has its window', () => app.title() === 'sent 2');
      const sent = await oneWindowNamed(app.run.pid, other);
      await waitFor('the notebook loaded in it', () => provider.requests.some((r) => r.path === '/sign-in-provider.html'));
      await formDrawn(sent);
      assert.equal(dialogOf(app.run.pid), null);
      closeWindow(sent);
      await waitFor('the notebook window closed', () => popupsOf(app.run.pid, other).length === 0);

      // Opened after an await in the click handler: the page still has the
      // user's activation, so it opens as a direct open does.
      await inFront(app);
      app.click(...DIGEST);
      await waitFor('the page has its window', () => app.title() === 'digest window 3');
      const signIn = await oneWindowNamed(app.run.pid, other);
      await formDrawn(signIn);
      closeWindow(signIn);
      await waitFor('the sign-in window closed', () => popupsOf(app.run.pid, other).length === 0);

      // Long after the click the page has no activation left: it gets no
      // window, and nothing opens anywhere.
      await inFront(app);
      app.click(...LATE);
      await waitFor('the click taken', () => app.title() === 'late wait 4');
      await waitFor('the late open refused', () => app.title() === 'late null 4', 20000);
      assert.equal(popupsOf(app.run.pid, other).length, 0);

      assert.equal(dialogOf(app.run.pid), null);
      assert.deepEqual(app.defaultBrowser.opened(), []);
    } finally {
      await stop(app.run);
      await app.close();
      await provider.close();
    }
  });

  test('refused, an address goes to the browser (a download too) and a written window goes', async () => {
    const provider = await startTestSite({ root: pages });
    const app = await startBlankApp(provider);
    try {
      const own = new URL(app.site.origin).host;
      app.click(...LATER);
      await waitFor('the page has its window', () => app.title() === 'sent 1');
      await waitForDialog(app.run.pid);
      await answer(app.run.pid, 'deny');
      const [address] = await app.defaultBrowser.waitForOpened(1, 10000);
      assert.equal(address, `${provider.crossOrigin}/sign-in-provider.html?notebook=1`);
      assert.equal(provider.requests.filter((r) => r.path === '/sign-in-provider.html').length, 0);

      app.click(...DOWNLOAD);
      await waitFor('the page has its window', () => app.title() === 'download 2');
      const opened = await app.defaultBrowser.waitForOpened(2, 10000);
      assert.equal(opened[1], `${app.site.origin}/download/notebook-2.ipynb`);

      // After an await in the click handler, as a direct open: the browser.
      app.click(...DIGEST);
      await waitFor('the page asked', () => app.title() === 'no window 3');
      const afterAwait = await app.defaultBrowser.waitForOpened(3, 10000);
      assert.match(afterAwait[2], new RegExp(`^${provider.crossOrigin}/sign-in-provider\\.html\\?challenge=`));

      app.click(...WRITE);
      await waitFor('the page wrote into its window', () => app.title() === 'written 4');
      // Nothing shows, nothing is asked, nothing reaches the browser.
      await sleep(1500);
      assert.equal(popupsOf(app.run.pid, own).length, 0);
      assert.equal(dialogOf(app.run.pid), null);
      assert.equal(app.defaultBrowser.opened().length, 3);
    } finally {
      await stop(app.run);
      await app.close();
      await provider.close();
    }
  });
});

// Sign-in code that awaits crypto.subtle.digest before window.open, on a
// site not yet asked: the question comes first, as for a direct open.
describe('after an await', () => {
  test('a site not yet asked is asked; 允许 opens the sign-in window', async () => {
    const provider = await startTestSite({ root: pages });
    const app = await startBlankApp(provider);
    try {
      const other = new URL(provider.crossOrigin).host;
      app.click(...DIGEST);
      await waitForDialog(app.run.pid);
      // Nothing of the provider loads before the user agrees.
      assert.equal(provider.requests.filter((r) => r.path === '/sign-in-provider.html').length, 0);
      await answer(app.run.pid, 'allow');
      const signIn = await oneWindowNamed(app.run.pid, other);
      await formDrawn(signIn);
      assert.equal(app.title(), 'digest window 1');
      assert.ok(provider.requests.some((r) => r.path === '/sign-in-provider.html'));
      assert.deepEqual(app.defaultBrowser.opened(), []);
    } finally {
      await stop(app.run);
      await app.close();
      await provider.close();
    }
  });
});

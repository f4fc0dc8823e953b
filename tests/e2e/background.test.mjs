// The login entry's start (`--background`) end to end: with a saved site
// and a tray host the window stays hidden while the site loads, and the
// wake shortcut brings it up; without either the window shows as usual; a
// running program is never woken by it.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  activeWindow, artifacts, launch, makeProfile, screenshot, stop, waitFor, windowTitle, wmState, xdotool,
} from './desktop.mjs';
import { HOSTS, itemOf } from './statusnotifier.mjs';
import { isMapped, tap } from './keys.mjs';
import { pages, saveSettings, shellWindow } from './running-site.mjs';
import { startTestSite } from '../support/test-site.mjs';

const SITE_TITLE = 'Landing';

// Every top-level window of the process, mapped or not, whose title is
// `title`.
function windowsOf(pid, title) {
  const ids = xdotool('search', '--pid', String(pid), '--name', '.').split('\n').filter(Boolean);
  return ids.filter((id) => windowTitle(id) === title);
}

const hidden = (id) => /_NET_WM_STATE_HIDDEN/.test(wmState(id));

// A program started with `args` in a fresh profile, with the test site's
// landing page saved as its site unless `site` is null.
function start(site, args) {
  const profile = makeProfile();
  if (site) saveSettings(profile, site.url('/landing.html'));
  const run = launch(profile, args);
  return { profile, run };
}

async function end(app) {
  if (!app) return;
  await stop(app.run);
  app.profile.remove();
}

describe('a background start with a saved site and a tray host', () => {
  let host;
  let site;
  let app;
  before(async () => {
    host = await HOSTS['gtk-sni-tray']();
    site = await startTestSite({ root: pages });
    app = start(site, ['--background']);
  });
  after(async () => {
    await end(app);
    await site?.close();
    await host?.stop();
  });

  test('the site loads behind a window that stays hidden, with the icon in the tray', async () => {
    await itemOf(app.run.pid);
    await site.waitForRequest((r) => r.path === '/landing.html', 15000);
    // The site's title reaches the window even while nobody sees it.
    const [id] = await waitFor('the site\'s title on the hidden window',
      () => { const ids = windowsOf(app.run.pid, SITE_TITLE); return ids.length > 0 && ids; });
    // Time for the window to show after all, were the loaded site to show it.
    await sleep(1000);
    screenshot(join(artifacts, 'background-start.png'));
    assert.equal(shellWindow(app.run.pid), null, 'no visible window');
    assert.equal(isMapped(id), false, 'the shell window is not mapped');
    assert.equal(app.run.child.exitCode, null, 'still running');
  });

  test('another background start ends with 0 and leaves it hidden', async () => {
    const second = launch(app.profile, ['--background']);
    assert.equal(await second.exited, 0, second.stderr());
    // Time for the window to show, were the running program woken.
    await sleep(1500);
    assert.equal(shellWindow(app.run.pid), null, 'still no visible window');
  });

  test('the wake shortcut brings the window up with the site in it', async () => {
    tap('ctrl+alt+g');
    const id = await waitFor('the shell window shown', () => shellWindow(app.run.pid));
    await waitFor('in front', () => activeWindow() === Number(id));
    assert.equal(windowTitle(id), SITE_TITLE);
    screenshot(join(artifacts, 'background-woken.png'));
    tap('ctrl+alt+g');
    await waitFor('hidden again by the shortcut', () => shellWindow(app.run.pid) === null);
  });
});

describe('a background start where the window cannot wait in the tray', () => {
  test('without a tray host the window shows as usual, and a later background start leaves it alone', async () => {
    const site = await startTestSite({ root: pages });
    const app = start(site, ['--background']);
    try {
      const id = await waitFor('the shell window shown', () => shellWindow(app.run.pid));
      await waitFor('the site', () => windowTitle(id) === SITE_TITLE);
      xdotool('windowminimize', '--sync', id);
      await waitFor('minimised', () => hidden(id));
      const second = launch(app.profile, ['--background']);
      assert.equal(await second.exited, 0, second.stderr());
      // Time for the window to come up, were it woken.
      await sleep(1500);
      assert.ok(hidden(id), 'still minimised: the background start did not wake it');
      // An ordinary second start still does.
      const third = launch(app.profile, []);
      assert.equal(await third.exited, 0, third.stderr());
      await waitFor('woken by an ordinary start', () => !hidden(id) && activeWindow() === Number(id));
    } finally {
      await end(app);
      await site.close();
    }
  });

  test('without a saved site the window shows its first-run form, tray host or not', async () => {
    const host = await HOSTS['gtk-sni-tray']();
    const app = start(null, ['--background']);
    try {
      await itemOf(app.run.pid);
      const id = await waitFor('the shell window shown', () => shellWindow(app.run.pid));
      assert.ok(isMapped(id));
      screenshot(join(artifacts, 'background-first-run.png'));
    } finally {
      await end(app);
      await host.stop();
    }
  });
});

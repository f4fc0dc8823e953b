// The site asleep while the window waits in the tray, end to end: after a
// short test time hidden, the site's web process is gone (by its pid) and
// the tray's tooltip says 休眠中; the shortcut brings the window back on the
// page's last picture, and the page loads again at its address, scrolled
// where it was. A page with unsaved work stays awake. A page that grows past
// the memory ceiling while hidden is reloaded quietly, once. The engine's
// processes are the program's children; the site's is the one whose page
// runs a worker (the test pages start one).
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { createConnection } from 'node:net';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { artifacts, near, pixel, screenshot, waitFor, xdotool } from './desktop.mjs';
import { HOSTS, itemOf, itemProperties } from './statusnotifier.mjs';
import { BAR, shellWindow, showSite } from './running-site.mjs';

const PLAIN_TOOLTIP = 'Pelt · 青舟';
const ASLEEP_TOOLTIP = `${PLAIN_TOOLTIP} — 休眠中`;
// The band of sleepy.html 1500 pixels down, where the page scrolls itself.
const DEEP_BAND = [0xff, 0xdd, 0x99];
const TOP_BAND = [0xcc, 0xdd, 0xee];
const DEEP_TITLE = 'Sleepy ?at=deep 1500';
const SLEEP_ENV = { PELT_TEST_SLEEP_SECONDS: '2' };

function webProcesses(pid) {
  let out = '';
  try {
    out = execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' });
  } catch {}
  return out.split('\n').filter(Boolean).map(Number).filter((child) => {
    try {
      return readFileSync(`/proc/${child}/comm`, 'utf8').trim() === 'WebKitWebProces';
    } catch {
      return false;
    }
  });
}

function threadNames(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).map((task) => {
      try {
        return readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim();
      } catch {
        return '';
      }
    });
  } catch {
    return [];
  }
}

const siteProcess = (app) => webProcesses(app.run.pid).find((pid) => threadNames(pid).includes('WebCore: Worker'));
const shown = (app) => shellWindow(app.run.pid) !== null;
const asked = (app, path) => app.site.requests.filter((r) => r.path === path);
const key = (chord) => xdotool('key', '--clearmodifiers', chord);
const tooltip = (item) => itemProperties(item).ToolTip[2];

// The running program's answer to one line of a later start (what
// `pelt --toggle` sends).
function askRunning(app, word) {
  return new Promise((done, fail) => {
    const socket = createConnection(join(app.profile.runtime, 'app.ferrow.desktop', 'instance.sock'));
    let text = '';
    socket.on('connect', () => socket.write(`${word}\n`));
    socket.on('data', (chunk) => {
      text += chunk;
      if (!text.includes('\n')) return;
      socket.end();
      done(text.trim());
    });
    socket.on('error', fail);
  });
}

// The colour at (20, 20) of the site's area in a screenshot, or null while
// the window is not on the screen.
function siteColour(app, name) {
  if (!shown(app)) return null;
  const shot = screenshot(join(artifacts, name));
  const { x, y } = app.client();
  return pixel(shot, x + 20, y + BAR + 20);
}

async function hideAndSleep(app, item, site) {
  assert.equal(await askRunning(app, 'toggle'), 'ok');
  await waitFor('the window hidden', () => !shown(app));
  await waitFor('the site\'s process gone', () => !webProcesses(app.run.pid).includes(site), 30000);
  await waitFor('the tray says the site sleeps', () => tooltip(item) === ASLEEP_TOOLTIP);
  // The bar's page sleeps with it: no page of the program's runs.
  await waitFor('the bar\'s process gone too', () => webProcesses(app.run.pid).length === 0, 30000);
}

describe('the site asleep in the tray', () => {
  let host;
  before(async () => {
    host = await HOSTS['gtk-sni-tray']();
  });
  after(async () => {
    if (host) await host.stop();
  });

  test('sleeps after its time hidden and wakes at its address, scrolled where it was, over its last picture', async () => {
    const app = await showSite('/sleepy.html', { env: SLEEP_ENV, settings: { sleep_when_hidden: 5 } });
    try {
      const item = await itemOf(app.run.pid);
      await waitFor('the page gone deeper', () => app.title() === DEEP_TITLE);
      await app.waitForDrawn(20, 20, DEEP_BAND, 'the deep band drawn');
      const site = await waitFor('the site\'s process', () => siteProcess(app));
      // Shown, it never sleeps.
      await sleep(3000);
      assert.ok(webProcesses(app.run.pid).includes(site), 'awake while shown');
      assert.equal(tooltip(item), PLAIN_TOOLTIP);

      await hideAndSleep(app, item, site);
      assert.equal(siteProcess(app), undefined, 'no page runs for the site');
      assert.equal(asked(app, '/sleepy.html').length, 1);
      assert.equal(app.title(), DEEP_TITLE, 'the window keeps the page\'s title');

      // The shortcut: the first frames on the screen show the page's last
      // picture, never an empty area or the top of a fresh page.
      key('ctrl+alt+g');
      const seen = [];
      await waitFor('the window back with the page loaded again', () => {
        const colour = siteColour(app, `wake-${String(seen.length).padStart(2, '0')}.png`);
        if (colour) seen.push(colour);
        return asked(app, '/sleepy.html').length === 2 && app.title() === DEEP_TITLE && seen.length >= 3;
      }, 30000, 50);
      seen.forEach((colour, index) => assert.ok(near(colour, DEEP_BAND, 8),
        `frame ${index} after the wake shows the deep band, not ${colour}`));
      assert.equal(asked(app, '/sleepy.html')[1].search, '?at=deep', 'loaded at the page\'s own address');
      await app.waitForDrawn(20, 20, DEEP_BAND, 'the page scrolled back');
      await waitFor('the plain tooltip again', () => tooltip(item) === PLAIN_TOOLTIP);
      assert.ok(siteProcess(app), 'the page runs again');
      await waitFor('the bar\'s page back', () => webProcesses(app.run.pid).length === 2, 30000);
    } finally {
      await app.close();
    }
  });

  test('the shortcut pressed ten times fast while asleep loads the page once', async () => {
    const app = await showSite('/sleepy.html', { env: { PELT_TEST_SLEEP_SECONDS: '4' }, settings: { sleep_when_hidden: 5 } });
    try {
      const item = await itemOf(app.run.pid);
      await waitFor('the page gone deeper', () => app.title() === DEEP_TITLE);
      const site = await waitFor('the site\'s process', () => siteProcess(app));
      await hideAndSleep(app, item, site);
      for (let press = 0; press < 10; press++) key('ctrl+alt+g');
      // The presses reach the program in their own time: the window's
      // state holds still for a second once they all have.
      let last = shown(app);
      let since = Date.now();
      await waitFor('the presses taken', () => {
        const now = shown(app);
        if (now !== last) [last, since] = [now, Date.now()];
        return Date.now() - since > 1000;
      }, 20000, 50);
      assert.equal(await askRunning(app, 'wake'), 'ok');
      await waitFor('the window back', () => shown(app));
      await waitFor('the page back', () => app.title() === DEEP_TITLE && asked(app, '/sleepy.html').length === 2, 30000);
      await app.waitForDrawn(20, 20, DEEP_BAND, 'the page scrolled back');
      await sleep(1000);
      assert.equal(asked(app, '/sleepy.html').length, 2, 'one load for all the presses');
      assert.ok(siteProcess(app), 'the page runs');
    } finally {
      await app.close();
    }
  });

  test('a page with unsaved work stays awake', async () => {
    const app = await showSite('/sleepy-unsaved.html', { env: SLEEP_ENV, settings: { sleep_when_hidden: 5 } });
    try {
      const item = await itemOf(app.run.pid);
      await waitFor('the page', () => app.title() === 'Sleepy note');
      await app.waitForDrawn(20, 20, TOP_BAND);
      const site = await waitFor('the site\'s process', () => siteProcess(app));
      // Typing is the user's work, and the gesture the engine wants before
      // a page may ask its question.
      app.click(100, 100);
      xdotool('type', '--delay', '20', 'draft');
      assert.equal(await askRunning(app, 'toggle'), 'ok');
      await waitFor('the window hidden', () => !shown(app));
      // Nothing shows that nothing happens: several times the sleep's time.
      await sleep(8000);
      assert.ok(webProcesses(app.run.pid).includes(site), 'the page still runs');
      assert.equal(tooltip(item), PLAIN_TOOLTIP);
      assert.equal(await askRunning(app, 'wake'), 'ok');
      await waitFor('the window back', () => shown(app));
      assert.equal(asked(app, '/sleepy-unsaved.html').length, 1, 'never loaded again');
      // No question was put to the user (looked at in the picture): the
      // page is as it was, with its text.
      screenshot(join(artifacts, 'unsaved-woken.png'));
      assert.equal(app.title(), 'Sleepy note');
    } finally {
      await app.close();
    }
  });

  test('a page past the memory ceiling while hidden is reloaded quietly, once', async () => {
    const app = await showSite('/hungry.html?mb=400', {
      env: { PELT_TEST_MEMORY_CHECK_SECONDS: '1' }, settings: { memory_limit_mb: 300 },
    });
    try {
      await waitFor('the page grown', () => app.title() === 'Hungry 400', 30000);
      const site = await waitFor('the site\'s process', () => siteProcess(app));
      // Shown, never.
      await sleep(4000);
      assert.ok(webProcesses(app.run.pid).includes(site), 'shown: the page stays');
      assert.equal(asked(app, '/hungry.html').length, 1);

      assert.equal(await askRunning(app, 'toggle'), 'ok');
      await waitFor('the window hidden', () => !shown(app));
      await waitFor('the page loaded again', () => asked(app, '/hungry.html').length === 2, 30000);
      await waitFor('its old process gone', () => !webProcesses(app.run.pid).includes(site), 30000);
      assert.equal(asked(app, '/hungry.html')[1].search, '?mb=400');
      assert.ok(!shown(app), 'the window stays in the tray');
      await waitFor('the page grown again', () => app.title() === 'Hungry 400', 30000);
      // Above the ceiling again, but once an hour at most.
      await sleep(5000);
      assert.equal(asked(app, '/hungry.html').length, 2, 'not again within the hour');
      assert.equal(await askRunning(app, 'wake'), 'ok');
      await waitFor('the window back', () => shown(app));
    } finally {
      await app.close();
    }
  });
});

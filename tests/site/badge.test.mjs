// The app badge (badge.js) and its relay (badge_relay.js) in Chromium,
// against the test site: composed the way the host composes them, with a
// `badge` that records what would reach the host. Chromium has badge calls
// of its own; the script's take their place, as in the site view.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchChromium, readSource } from '../support/chromium.mjs';
import { startTestSite } from '../support/test-site.mjs';

const install = `window.__badges = [];
${readSource('site/badge.js')}
(${readSource('site/badge_relay.js')})((value) => { window.__badges.push(value); });`;

// The relay's pause between two reports, from badge_relay.js.
const RELAY_PAUSE_MS = 500;

let browser;
let site;
let context;

before(async () => {
  [browser, site] = await Promise.all([launchChromium(), startTestSite()]);
  context = await browser.newContext();
  await context.addInitScript(install);
});

after(async () => {
  await Promise.all([browser?.close(), site?.close()]);
});

const badges = (page) => page.evaluate(() => window.__badges);
const settle = (page) =>
  page.evaluate((wait) => new Promise((done) => setTimeout(done, wait)), RELAY_PAUSE_MS + 100);

async function withPage(run) {
  const page = await context.newPage();
  try {
    await page.goto(site.url('/index.html'));
    await run(page);
  } finally {
    await page.close();
  }
}

test('set, marked and cleared: each promise resolves with undefined and the host hears of it', () =>
  withPage(async (page) => {
    const shape = await page.evaluate(() => ({
      own: Object.hasOwn(Navigator.prototype, 'setAppBadge') && Object.hasOwn(Navigator.prototype, 'clearAppBadge'),
      lengths: [navigator.setAppBadge.length, navigator.clearAppBadge.length],
      names: [navigator.setAppBadge.name, navigator.clearAppBadge.name],
    }));
    assert.deepEqual(shape, { own: true, lengths: [1, 0], names: ['setAppBadge', 'clearAppBadge'] });
    for (const [call, expected] of [
      ['navigator.setAppBadge(7)', 7],
      ['navigator.setAppBadge()', 'flag'],
      ['navigator.setAppBadge(undefined)', 'flag'],
      ['navigator.clearAppBadge()', 0],
      ['navigator.setAppBadge(12)', 12],
      ['navigator.setAppBadge(0)', 0],
    ]) {
      const result = await page.evaluate(async (text) => {
        const promise = (0, eval)(text);
        return { isPromise: promise instanceof Promise, value: await promise };
      }, call);
      assert.deepEqual(result, { isPromise: true, value: undefined }, call);
      await settle(page);
      assert.deepEqual((await badges(page)).at(-1), expected, call);
    }
  }));

test('values are converted as [EnforceRange] unsigned long long: out of range or not a number rejects', () =>
  withPage(async (page) => {
    const cases = [
      // [argument as script, TypeError, what reaches the host]
      ['-1', true], ['-0.5', false, 0], ['2.9', false, 2], ['"5"', false, 5], ['null', false, 0],
      ['true', false, 1], ['NaN', true], ['Infinity', true], ['-Infinity', true], ['"abc"', true],
      ['({})', true], ['Symbol("x")', true], ['10n', true], ['2 ** 53', true],
      ['2 ** 53 - 1', false, 9007199254740991], ['[3]', false, 3],
      ['({ valueOf: () => 4 })', false, 4], ['0', false, 0],
    ];
    for (const [argument, rejects, expected] of cases) {
      // Something else first, so that each accepted value is a change.
      await page.evaluate(() => navigator.setAppBadge(77));
      await settle(page);
      const outcome = await page.evaluate(async (text) => {
        let promise;
        try {
          promise = navigator.setAppBadge((0, eval)(text));
        } catch (error) {
          return { threw: error.name };
        }
        try {
          return { resolved: await promise };
        } catch (error) {
          return { rejected: error.constructor.name };
        }
      }, argument);
      await settle(page);
      const last = (await badges(page)).at(-1);
      if (rejects) {
        assert.deepEqual(outcome, { rejected: 'TypeError' }, argument);
        assert.equal(last, 77, `${argument} reaches nothing`);
      } else {
        assert.deepEqual(outcome, { resolved: undefined }, argument);
        assert.equal(last, expected, argument);
      }
    }
  }));

test('ten thousand calls a second reach the host at the pace of title changes, the last one always', () =>
  withPage(async (page) => {
    await page.evaluate(() => new Promise((done) => {
      let n = 0;
      const burst = () => {
        for (let i = 0; i < 100; i++) navigator.setAppBadge(++n);
        if (n < 10000) setTimeout(burst, 10);
        else done();
      };
      burst();
    }));
    await settle(page);
    const sent = await badges(page);
    const seconds = 2; // the calls span about one second; a loaded machine may stretch it
    assert.ok(sent.length <= 1 + (seconds * 1000) / RELAY_PAUSE_MS + 1, `${sent.length} reports`);
    assert.equal(sent.at(-1), 10000);
    for (let i = 1; i < sent.length; i++) assert.notEqual(sent[i], sent[i - 1]);
  }));

test('a page that replaces dispatchEvent and CustomEvent still sets its badge; forged events are checked', () =>
  withPage(async (page) => {
    await page.evaluate(() => {
      EventTarget.prototype.dispatchEvent = () => false;
      window.CustomEvent = function Broken() {};
      navigator.setAppBadge(5);
    });
    await settle(page);
    assert.equal((await badges(page)).at(-1), 5);
    // The page can send the relay its own events: they carry what the
    // badge calls could, or are dropped.
    await page.evaluate(() => {
      for (const detail of [-3, 1.5, 'lots', { count: 9 }, 2 ** 53, null]) {
        document.dispatchEvent(new window.Event('pelt-app-badge'));
        Node.prototype.dispatchEvent.call(document, Object.assign(new Event('pelt-app-badge'), { detail }));
      }
    });
    await settle(page);
    assert.equal((await badges(page)).at(-1), 5);
  }));

// Ads and trackers blocked, end to end: with "block_ads" on, an image that
// a rule of the list matches is never requested while an ordinary one
// loads, and an element a hiding rule names is not shown; once with a list
// of the test's own (the same format), once with Debian's EasyList. The
// lists are compiled once: a second start uses the compiled filters.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { makeProfile, stop, waitFor, xdotool } from './desktop.mjs';
import { showSite } from './running-site.mjs';

const FIXTURE_LIST = resolve('tests/e2e/lists/test-list.txt');
const DEBIAN_LIST = '/usr/share/chromium/extensions/ublock-origin/assets/thirdparties/easylist/easylist.txt';
const IN_FORCE = '广告和跟踪器拦截已生效';
const COMPILED = '广告过滤列表已编译';

const requestsFor = (app, paths) => app.site.requests.filter((r) => paths.includes(r.path)).length;

// Starts on the page with the images `ads` (paths) and an element of class
// `hide`, waits for the filters, then loads the page again (a first start
// may load it before they are compiled) and reads what the page says.
async function blockedPage(ads, hide, { profile, env = {} }) {
  const page = `/blocking.html?ad=${encodeURIComponent(ads.join(','))}&hide=${hide}`;
  const app = await showSite(page, { profile, env, settings: { block_ads: true }, browser: 'none' });
  await waitFor('the filters in force', () => app.run.stderr().includes(IN_FORCE), 120000);
  await waitFor('the first load', () => app.title().startsWith('load 1 '), 30000);
  const first = { title: app.title(), requests: requestsFor(app, ads) };
  xdotool('key', '--clearmodifiers', 'F5');
  await waitFor('the load with the filters', () => app.title().startsWith('load 2 '), 30000);
  return { app, first, title: app.title(), newRequests: requestsFor(app, ads) - first.requests };
}

describe('ads and trackers blocked', () => {
  test('a rule of the list keeps its image from loading; an ordinary image loads; a hiding rule hides', async () => {
    const profile = makeProfile();
    const env = { PELT_TEST_FILTER_LISTS: FIXTURE_LIST };
    const ads = ['/pelt-ads/banner.svg', '/pelt-ads/allowed-1.svg'];
    let { app, title, newRequests } = await blockedPage(ads, 'pelt-sponsor', { profile, env });
    try {
      // The exception lets its image through (to the site's 404).
      assert.equal(title, 'load 2 ordinary loaded ad failed/failed hidden none');
      assert.equal(newRequests, 1);
      assert.ok(app.site.requests.some((r) => r.path === '/pelt-ads/allowed-1.svg' && r.search === '?from-load-2'));
      assert.ok(app.site.requests.some((r) => r.search === '?ordinary-2'));
      // The broken line, the regular expression and the hiding exception
      // are skipped and counted.
      assert.match(app.run.stderr(), /广告过滤列表已编译：保留 4 条，跳过 3 条/);
    } finally {
      // The profile stays, with the compiled filters, for the next start.
      await stop(app.run);
      await app.site.close();
    }
    // The same profile again: the compiled filters are used, not compiled
    // anew, and block from the first page on.
    let first;
    ({ app, first, title, newRequests } = await blockedPage(['/pelt-ads/banner.svg'], 'none', { profile, env }));
    try {
      assert.equal(first.title, 'load 1 ordinary loaded ad failed hidden block');
      assert.equal(first.requests, 0);
      assert.equal(newRequests, 0);
      assert.ok(!app.run.stderr().includes(COMPILED), app.run.stderr());
    } finally {
      await app.close();
    }
  });

  test("a rule of Debian's EasyList blocks on the local site", { skip: !existsSync(DEBIAN_LIST) && 'webext-ublock-origin-chromium is not installed' }, async () => {
    const { app, title, newRequests } = await blockedPage(['/images/gen/etherscan-sm.gif'], 'above-header-advert', { profile: makeProfile() });
    try {
      assert.equal(title, 'load 2 ordinary loaded ad failed hidden none');
      assert.equal(newRequests, 0);
      assert.match(app.run.stderr(), /广告过滤列表已编译：保留 \d+ 条/);
    } finally {
      await app.close();
    }
  });
});

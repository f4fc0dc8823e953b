// The stand-in default browser, reached the way the program reaches a
// browser: GIO's default handler for the address (`gio open` calls
// g_app_info_launch_default_for_uri), in a private XDG configuration.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

import { installDefaultBrowser } from './default-browser/index.mjs';
import { startTestSite } from './test-site.mjs';

const run = promisify(execFile);

// Without a display, as in the tests of the real program under Xvfb the
// variables of the private configuration are all that matters.
const gioOpen = (browser, address) =>
  run('gio', ['open', address], { env: { ...process.env, ...browser.env } });

let site;

before(async () => {
  site = await startTestSite();
});

after(async () => {
  await site?.close();
});

test('GIO opens http and https addresses with the stand-in', async () => {
  const browser = installDefaultBrowser();
  try {
    await gioOpen(browser, 'http://127.0.0.1:1/x?a=1&b=2');
    assert.deepEqual(await browser.waitForOpened(1), ['http://127.0.0.1:1/x?a=1&b=2']);
    await gioOpen(browser, 'https://example.invalid/path#frag');
    assert.deepEqual(await browser.waitForOpened(2), [
      'http://127.0.0.1:1/x?a=1&b=2',
      'https://example.invalid/path#frag',
    ]);
    assert.deepEqual(browser.fetched(), []);
  } finally {
    browser.remove();
  }
});

test('GIO knows the stand-in as the default handler', async () => {
  const browser = installDefaultBrowser();
  try {
    for (const scheme of ['http', 'https']) {
      const { stdout } = await run('gio', ['mime', `x-scheme-handler/${scheme}`], {
        env: { ...process.env, ...browser.env },
      });
      assert.match(stdout, /Default application for .*: pelt-test-browser\.desktop/);
    }
  } finally {
    browser.remove();
  }
});

test('fetch mode downloads the address with curl', async () => {
  const browser = installDefaultBrowser({ mode: 'fetch' });
  try {
    const address = site.url(`/download/${encodeURIComponent('报告.txt')}?bytes=100`);
    await gioOpen(browser, address);
    const [fetched] = await browser.waitForFetched(1);
    assert.equal(fetched.status, 200);
    assert.equal(fetched.address, address);
    assert.equal(fetched.body().length, 100);
    assert.match(fetched.headers(), /content-disposition: attachment;/i);
    assert.deepEqual(browser.opened(), [address]);
    assert.ok(site.requests.some((r) => decodeURIComponent(r.path) === '/download/报告.txt'));
  } finally {
    browser.remove();
  }
});

test('fetch mode records an address that cannot be fetched', async () => {
  const browser = installDefaultBrowser({ mode: 'fetch' });
  try {
    await gioOpen(browser, 'http://127.0.0.1:1/closed');
    const [fetched] = await browser.waitForFetched(1);
    assert.equal(fetched.status, 0);
    assert.equal(fetched.address, 'http://127.0.0.1:1/closed');
  } finally {
    browser.remove();
  }
});

test('a log file of the caller\'s choice, and folders given by the caller', async () => {
  const scratch = installDefaultBrowser();
  try {
    const log = `${scratch.dataHome}/chosen.log`;
    const browser = installDefaultBrowser({
      configHome: `${scratch.dataHome}/config`,
      dataHome: `${scratch.dataHome}/data`,
      log,
    });
    assert.equal(browser.log, log);
    await gioOpen(browser, 'http://127.0.0.1:1/chosen');
    assert.deepEqual(await browser.waitForOpened(1), ['http://127.0.0.1:1/chosen']);
    assert.deepEqual(scratch.opened(), []);
  } finally {
    scratch.remove();
  }
});

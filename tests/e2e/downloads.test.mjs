// Downloads, end to end: the real program shows a test site that offers
// files; each one is staged in the temporary folder and handed to a
// stand-in default browser, which fetches the one-time address with curl.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import {
  chmodSync, closeSync, existsSync, mkdirSync, openSync, readdirSync, readFileSync, statSync, writeSync,
  writeFileSync,
} from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { startTestSite } from '../support/test-site.mjs';
import { installDefaultBrowser } from '../support/default-browser/index.mjs';
import {
  artifacts, geometry, launch, makeProfile, near, pixel, screenshot, stop, waitFor, waitForShot, waitForWindowDrawn,
  windowTitle, windowsNamed, xdotool,
} from './desktop.mjs';
import { TARGET } from './running-site.mjs';

const pages = join(dirname(fileURLToPath(import.meta.url)), 'pages');
const CLIENT_WIDTH = 1040;
const BAR = 40;
const BOX_TITLE = 'Pelt · 浏览器';
const LARGE = 200 * 1024 * 1024;

// Page coordinates of the links on downloads.html.
const LINKS = { link: [200, 50], chinese: [200, 130], large: [200, 210], second: [200, 290], made: [200, 370] };

function sha256(file) {
  return createHash('sha256').update(readFileSync(file)).digest('hex');
}

// A file of `size` bytes that is not all one pattern, written in pieces.
function makeLargeFile(path, size) {
  const block = Buffer.alloc(1024 * 1024);
  const fd = openSync(path, 'w');
  for (let offset = 0, n = 0; offset < size; offset += block.length, n += 1) {
    for (let i = 0; i < block.length; i += 4) block.writeUInt32LE((i * 2654435761 + n) >>> 0, i);
    writeSync(fd, block, 0, Math.min(block.length, size - offset));
  }
  closeSync(fd);
}

// The name the browser is offered, from the RFC 8187 form of the header.
function offeredName(headers) {
  const match = headers.match(/^Content-Disposition: attachment; filename\*=UTF-8''(\S+)\r?$/im);
  return match ? decodeURIComponent(match[1]) : null;
}

// Everything under `folder`, as paths relative to it.
function listing(folder) {
  const found = [];
  const walk = (dir, prefix) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      found.push(prefix + entry.name);
      if (entry.isDirectory()) walk(join(dir, entry.name), `${prefix}${entry.name}/`);
    }
  };
  walk(folder, '');
  return found;
}

// What the staging holds besides its run's lock file (`owner.lock`, kept
// for as long as the run lives so that a later start can tell a live run's
// folder from one left by a crash).
function stagedEntries(folder) {
  return listing(folder).filter((entry) => !entry.endsWith('/owner.lock'));
}

// The real program on downloads.html, with its own temporary folder.
//   browser: 'fetch' (curl saves what it gets) or 'record' (never fetches)
//   through: a command the program is started through
async function showDownloads({ browser = 'fetch', temp, through = [], attachments = {} } = {}) {
  const profile = makeProfile();
  const tmp = temp ?? join(profile.root, 'tmp');
  mkdirSync(tmp, { recursive: true });
  const site = await startTestSite({ root: pages, attachments });
  const defaultBrowser = installDefaultBrowser({ configHome: profile.config, dataHome: profile.data, mode: browser });
  mkdirSync(profile.settingsFolder, { recursive: true });
  writeFileSync(join(profile.settingsFolder, 'settings.json'),
    JSON.stringify({ url: site.url('/downloads.html'), shortcut: 'Ctrl+Alt+G', keys: [17, 18, 71] }));
  const run = launch(profile, [], { TMPDIR: tmp }, through);
  const id = await waitFor('the site', () => {
    const ids = xdotool('search', '--onlyvisible', '--pid', String(run.pid), '--name', '.').split('\n').filter(Boolean);
    return ids.find((window) => windowTitle(window) === 'Downloads page') ?? null;
  }, 20000);
  await waitForShot('the first link drawn', join(artifacts, 'downloads-page.png'), (shot) => {
    const g = geometry(id);
    const border = (g.width - CLIENT_WIDTH) / 2;
    return near(pixel(shot, g.x + border + LINKS.link[0], g.y + border + BAR + LINKS.link[1]), TARGET);
  });
  const click = (name) => {
    const [x, y] = LINKS[name];
    const g = geometry(id);
    const border = (g.width - CLIENT_WIDTH) / 2;
    xdotool('mousemove', '--sync', String(g.x + border + x), String(g.y + border + BAR + y));
    xdotool('click', '1');
  };
  // Ends the program; answers its exit code. `keep` leaves the profile for
  // a look afterwards (then call remove()).
  const close = async ({ keep = false } = {}) => {
    const code = await stop(run);
    await site.close();
    if (!keep) profile.remove();
    return code;
  };
  return { profile, tmp, site, defaultBrowser, run, click, close };
}

describe('files the site offers reach the default browser', () => {
  let app;
  let large;
  before(async () => {
    const profile = makeProfile();
    large = join(profile.root, 'large.bin');
    makeLargeFile(large, LARGE);
    app = await showDownloads({ attachments: { '/large.bin': { file: large, name: '大文件.bin' } } });
    app.removeLarge = profile.remove;
  });
  after(async () => {
    await app.close();
    app.removeLarge();
  });

  test('a download link: the bytes and the name arrive, the staged copy goes', async () => {
    app.click('link');
    const [fetched] = await app.defaultBrowser.waitForFetched(1, 20000);
    assert.equal(fetched.status, 200);
    assert.match(fetched.address, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.deepEqual(fetched.body(), readFileSync(join(pages, 'report.txt')));
    assert.equal(offeredName(fetched.headers()), 'report.txt');
    assert.match(fetched.headers(), /^Content-Type: application\/octet-stream\r$/m);

    // One staging folder for the run, private, and empty once handed over.
    const staging = readdirSync(app.tmp);
    assert.equal(staging.length, 1);
    assert.match(staging[0], /^Pelt-[A-Za-z0-9]{6}$/);
    assert.equal(statSync(join(app.tmp, staging[0])).mode & 0o777, 0o700);
    await waitFor('the staged copy to go', () => stagedEntries(app.tmp).length === 1);
    assert.ok(!existsSync(join(app.profile.root, 'Downloads')), 'nothing in the download folder');
  });

  test('an attachment with a Chinese name keeps its name', async () => {
    app.click('chinese');
    const fetched = (await app.defaultBrowser.waitForFetched(2, 20000))[1];
    assert.equal(fetched.status, 200);
    assert.equal(offeredName(fetched.headers()), '季度报告 2024.pdf');
    assert.deepEqual(fetched.body(), Buffer.alloc(5000, 'pelt download fixture\n'));
  });

  test('two downloads started together get an address each', async () => {
    // Download links start downloads of their own (navigations would
    // cancel each other).
    app.click('second');
    app.click('link');
    const fetched = (await app.defaultBrowser.waitForFetched(4, 20000)).slice(2);
    assert.notEqual(fetched[0].address, fetched[1].address);
    assert.deepEqual(fetched.map((f) => f.status), [200, 200]);
    assert.deepEqual(fetched.map((f) => offeredName(f.headers())).sort(), ['report.txt', 'second-file.txt']);
    await waitFor('both staged copies to go', () => stagedEntries(app.tmp).length === 1);
  });

  test('a file the page made itself (a blob) arrives under the name the page gave it', async () => {
    app.click('made');
    const fetched = (await app.defaultBrowser.waitForFetched(5, 20000))[4];
    assert.equal(fetched.status, 200);
    assert.equal(offeredName(fetched.headers()), '导出 数据.csv');
    assert.equal(fetched.body().toString('utf8'), '名称,数量\n苹果,3\n');
  });

  test('a 200 MB file arrives whole', async () => {
    app.click('large');
    const fetched = (await app.defaultBrowser.waitForFetched(6, 120000))[5];
    assert.equal(fetched.status, 200);
    assert.equal(offeredName(fetched.headers()), '大文件.bin');
    const saved = join(app.defaultBrowser.log + '.d', `${fetched.id}.body`);
    assert.equal(statSync(saved).size, LARGE);
    assert.equal(sha256(saved), sha256(large));
    await waitFor('the staged copy to go', () => stagedEntries(app.tmp).length === 1, 20000);
    assert.ok(!existsSync(join(app.profile.root, 'Downloads')));
  });
});

test('quitting while a file waits for the browser removes the staging folder', async () => {
  const app = await showDownloads({ browser: 'record' });
  try {
    app.click('second');
    const [address] = await app.defaultBrowser.waitForOpened(1, 20000);
    assert.match(address, /^http:\/\/127\.0\.0\.1:\d+\//);
    const staged = stagedEntries(app.tmp);
    assert.equal(staged.length, 3, staged.join(', '));
    const payload = staged.find((entry) => entry.endsWith('/payload'));
    assert.match(payload, /^Pelt-[A-Za-z0-9]{6}\/\.tmp[A-Za-z0-9]{6}\/payload$/);
    assert.equal(statSync(join(app.tmp, payload)).size, 777);
    assert.equal(await app.close({ keep: true }), 0, 'SIGTERM ends the program like a quit');
    assert.deepEqual(readdirSync(app.tmp), []);
  } finally {
    await app.close();
  }
});

test('a temporary folder that takes no folder: the notice, and nothing left behind', async () => {
  const profile = makeProfile();
  const temp = join(profile.root, 'read-only');
  mkdirSync(temp);
  chmodSync(temp, 0o500);
  // The superuser ignores permission bits: a read-only mount of the folder,
  // seen by the program alone, stands in for them.
  const through = process.getuid() === 0
    ? ['unshare', '--mount', 'sh', '-c', 'mount --bind -o ro "$0" "$0" && exec "$@"', temp]
    : [];
  const app = await showDownloads({ browser: 'record', temp, through });
  try {
    app.click('chinese');
    const [box] = await waitFor('the notice', () => {
      const found = windowsNamed(BOX_TITLE, app.run.pid);
      return found.length > 0 && found;
    }, 20000);
    // Drawn for a look, and time for a second box to show, were one made.
    await waitForWindowDrawn('the notice drawn', box, join(artifacts, 'download-staging-failed.png'));
    await sleep(500);
    assert.equal(windowsNamed(BOX_TITLE).length, 1, 'one box');
    assert.deepEqual(readdirSync(temp), []);
    assert.ok(!existsSync(join(app.profile.root, 'Downloads')), 'the engine saved nothing on its own');
    assert.deepEqual(app.defaultBrowser.opened(), []);
    xdotool('windowactivate', '--sync', box);
    xdotool('key', 'Return');
    await waitFor('the box to close', () => windowsNamed(BOX_TITLE).length === 0);
    assert.equal(app.run.child.exitCode, null, 'the program goes on');
  } finally {
    await app.close();
    profile.remove();
  }
});

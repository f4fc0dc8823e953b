// The metadata watch in Chromium, against the test site: it is composed with
// the site probe the way the host composes them, with a `post` that records
// what reaches the channel and a count of how often it looks at the page.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { launchChromium, readSource } from '../support/chromium.mjs';
import { startTestSite } from '../support/test-site.mjs';

const watch = readSource('site/watch.js');
const probe = readSource('site/probe.js');
const install = `window.__posts = []; window.__looks = 0;
(${watch})(((read) => () => {
  window.__looks += 1;
  return read();
})(${probe}), (value) => { window.__posts.push(value); });`;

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

const posts = (page) => page.evaluate(() => window.__posts);
const looks = (page) => page.evaluate(() => window.__looks);
// The watch's pause between two looks, from watch.js.
const LOOK_PAUSE_MS = 500;
// Lets the watch's look, queued behind the change (and at most a pause after
// the last look), run.
const settle = (page) => page.evaluate((wait) => new Promise((done) => setTimeout(done, wait)), LOOK_PAUSE_MS + 50);

async function openIndex() {
  const page = await context.newPage();
  await page.goto(site.url('/index.html'));
  await settle(page);
  return page;
}

test('a loaded page has posted its answer, and never the same one twice in a row', async () => {
  const page = await openIndex();
  try {
    const sent = await posts(page);
    assert.ok(sent.length >= 1);
    assert.deepEqual(sent.at(-1), {
      title: 'Pelt test site', theme: '', icon: site.url('/icons/site.svg'), fallback: site.url('/favicon.svg'),
    });
    for (let i = 1; i < sent.length; i++) assert.notDeepEqual(sent[i], sent[i - 1]);
  } finally {
    await page.close();
  }
});

test('a page that changes nothing costs nothing: no look, no post', async () => {
  const page = await openIndex();
  try {
    const [before, sentBefore] = [await looks(page), (await posts(page)).length];
    await sleep(1500);
    assert.equal(await looks(page), before);
    assert.equal((await posts(page)).length, sentBefore);
  } finally {
    await page.close();
  }
});

test('changes in the body are not looked at', async () => {
  const page = await openIndex();
  try {
    const before = await looks(page);
    await page.evaluate(() => {
      for (let i = 0; i < 50; i++) document.body.append(Object.assign(document.createElement('p'), { textContent: `p${i}` }));
      document.querySelector('h1').textContent = 'Another heading';
      document.body.className = 'dark';
    });
    await settle(page);
    assert.equal(await looks(page), before);
  } finally {
    await page.close();
  }
});

const changes = [
  { what: 'the title', change: () => { document.title = 'New title'; }, member: ['title', 'New title'] },
  { what: 'the root theme', change: () => { document.documentElement.dataset.theme = 'dark'; }, member: ['theme', 'dark'] },
  { what: 'the root class', change: () => { document.documentElement.className = 'theme-light'; }, member: ['theme', 'light'] },
  {
    what: 'the icon link', change: () => { document.querySelector('link[rel=icon]').href = '/icons/other.svg'; },
    member: ['icon', 'ICON'],
  },
  {
    what: 'a new icon link', change: () => {
      document.querySelector('link[rel=icon]').remove();
      document.head.append(Object.assign(document.createElement('link'), { rel: 'icon', href: '/added.svg' }));
    },
    member: ['icon', 'ADDED'],
  },
];
for (const { what, change, member } of changes) {
  test(`a change of ${what} is posted once`, async () => {
    const page = await openIndex();
    try {
      const before = (await posts(page)).length;
      await page.evaluate(change);
      await settle(page);
      const sent = await posts(page);
      assert.equal(sent.length, before + 1);
      const expected = { ICON: site.url('/icons/other.svg'), ADDED: site.url('/added.svg') }[member[1]] ?? member[1];
      assert.equal(sent.at(-1)[member[0]], expected);
    } finally {
      await page.close();
    }
  });
}

test('a burst of changes in one task gives one look and one post of the end state', async () => {
  const page = await openIndex();
  try {
    const [lookedBefore, sentBefore] = [await looks(page), (await posts(page)).length];
    await page.evaluate(() => {
      for (let i = 1; i <= 20; i++) {
        document.title = `Step ${i}`;
        document.documentElement.dataset.theme = i % 2 ? 'dark' : 'light';
      }
    });
    await settle(page);
    assert.equal(await looks(page), lookedBefore + 1);
    const sent = await posts(page);
    assert.equal(sent.length, sentBefore + 1);
    assert.deepEqual([sent.at(-1).title, sent.at(-1).theme], ['Step 20', 'light']);
  } finally {
    await page.close();
  }
});

test('a change that leaves the answer as it was posts nothing', async () => {
  const page = await openIndex();
  try {
    const sentBefore = (await posts(page)).length;
    await page.evaluate(() => {
      document.title = document.title;
      document.documentElement.setAttribute('lang', 'en-GB');
    });
    await settle(page);
    assert.equal((await posts(page)).length, sentBefore);
  } finally {
    await page.close();
  }
});

test('a replaced head is watched too', async () => {
  const page = await openIndex();
  try {
    await page.evaluate(() => {
      const head = document.createElement('head');
      head.append(Object.assign(document.createElement('title'), { textContent: 'Fresh head' }));
      document.head.replaceWith(head);
    });
    await settle(page);
    assert.equal((await posts(page)).at(-1).title, 'Fresh head');
    await page.evaluate(() => { document.title = 'Fresh head, later'; });
    await settle(page);
    assert.equal((await posts(page)).at(-1).title, 'Fresh head, later');
  } finally {
    await page.close();
  }
});

test('while the page still loads, each change is looked at at once', async () => {
  const page = await context.newPage();
  let releaseImage;
  try {
    // An image that never arrives keeps the page loading.
    await page.route('**/held.png', (route) => { releaseImage = () => route.abort().catch(() => {}); });
    await page.route('**/loading.html', (route) => route.fulfill({
      contentType: 'text/html', body: '<!doctype html><title>First</title><img src="/held.png">',
    }));
    await page.goto(site.url('/loading.html'), { waitUntil: 'domcontentloaded' });
    const titles = await page.evaluate(async () => {
      const seen = [];
      for (const title of ['Second', 'Third', 'Fourth']) {
        document.title = title;
        await new Promise((done) => setTimeout(done, 50));
        seen.push(window.__posts.at(-1).title);
      }
      return [document.readyState, ...seen];
    });
    assert.deepEqual(titles, ['interactive', 'Second', 'Third', 'Fourth']);
  } finally {
    releaseImage?.();
    await page.close();
  }
});

test('a page that changes all the time is looked at once per pause, and its last state is posted', async () => {
  const page = await openIndex();
  try {
    await settle(page);
    const [lookedBefore, sentBefore] = [await looks(page), (await posts(page)).length];
    // A title that ticks every 20 ms for 1.2 s: about sixty changes.
    await page.evaluate(() => new Promise((done) => {
      let step = 0;
      const timer = setInterval(() => {
        step += 1;
        document.title = `Tick ${step}`;
        if (step === 60) {
          clearInterval(timer);
          done();
        }
      }, 20);
    }));
    await settle(page);
    const looked = (await looks(page)) - lookedBefore;
    const sent = await posts(page);
    // At once, then once per pause while it ticks, then the last one.
    assert.ok(looked >= 2 && looked <= 5, `${looked} looks`);
    assert.equal(sent.length - sentBefore, looked);
    assert.equal(sent.at(-1).title, 'Tick 60');
    assert.equal(sent[sentBefore].title, 'Tick 1');
  } finally {
    await page.close();
  }
});

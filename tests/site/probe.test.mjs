// The site probe in Chromium, against the test site.
//
// The probe is built from its script text and called once, as the watch
// calls it, its answer serialised by the engine itself (through the DevTools
// protocol, returnByValue), with no helper of ours in the page.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchChromium, readSource } from '../support/chromium.mjs';
import { startTestSite } from '../support/test-site.mjs';

const probeScript = readSource('site/probe.js');

let browser;
let site;
let context;

before(async () => {
  [browser, site] = await Promise.all([launchChromium(), startTestSite()]);
  context = await browser.newContext();
});

after(async () => {
  await Promise.all([browser?.close(), site?.close()]);
});

const probe = async (page) => {
  const session = await page.context().newCDPSession(page);
  try {
    const { result, exceptionDetails } = await session.send('Runtime.evaluate', {
      expression: `(${probeScript})()`,
      returnByValue: true,
    });
    assert.equal(exceptionDetails, undefined, 'the probe does not throw');
    assert.equal(result.type, 'object');
    return result.value;
  } finally {
    await session.detach();
  }
};

// Loads `path` (on `origin`), lets `prepare` change the page, then probes it.
const probePage = async (path, { origin = site.origin, prepare } = {}) => {
  const page = await context.newPage();
  try {
    await page.goto(new URL(path, origin).href);
    if (prepare) {
      await page.evaluate(prepare);
    }
    return await probe(page);
  } finally {
    await page.close();
  }
};

const fallback = (origin = site.origin) => `${origin}/favicon.svg`;

test('the answer has exactly title, theme, icon and fallback, in this order', async () => {
  const answer = await probePage('/index.html');
  assert.deepEqual(Object.keys(answer), ['title', 'theme', 'icon', 'fallback']);
  assert.deepEqual(answer, {
    title: 'Pelt test site',
    theme: '',
    icon: site.url('/icons/site.svg'),
    fallback: fallback(),
  });
});

test('the probe can run again in the same page', async () => {
  const page = await context.newPage();
  try {
    await page.goto(site.url('/landing.html'));
    assert.deepEqual(await probe(page), await probe(page));
  } finally {
    await page.close();
  }
});

describe('fixture pages', () => {
  const long = Array.from({ length: 600 }, (_, i) => String(i % 10)).join('');
  const cases = [
    ['data-theme Light', '/theme/data-theme-light.html', { theme: 'light' }],
    ['class theme-dark', '/theme/class-theme-dark.html', { theme: 'dark' }],
    ['class darkmode', '/theme/class-darkmode.html', { theme: '' }],
    ['data-theme beats the class list', '/theme/data-beats-class.html', { theme: 'dark' }],
    ['a 600-character title', '/titles/long.html', { title: long.slice(0, 512) }],
    ['a blank title', '/titles/blank.html', { title: '127.0.0.1' }],
    ['no title element', '/titles/untitled.html', { title: '127.0.0.1' }],
    ['SVG icon by type', '/icons/svg-type.html', { icon: () => site.url('/icons/site-svg?format=vector') }],
    ['SVG icon by extension with a query', '/icons/svg-extension.html', { icon: () => site.url('/icons/Site.SVG?v=1') }],
    ['rel "shortcut icon"', '/icons/shortcut-icon.html', { icon: () => site.url('/icons/site.svg') }],
    ['decoys before the icon', '/icons/decoy.html', { icon: () => site.url('/icons/site.svg#mark') }],
    ['a PNG icon only', '/icons/png-only.html', { icon: '', fallback: () => fallback() }],
    ['an XHTML page', '/page.xhtml', { title: 'XHTML page', theme: 'light', icon: () => site.url('/icons/site.svg') }],
    // Only links in the HTML namespace count, wherever they are.
    ['an SVG document', '/page.svg', { title: 'An SVG document', theme: 'dark', icon: () => site.url('/icons/site.svg') }],
  ];
  for (const [name, path, expected] of cases) {
    test(name, async () => {
      const answer = await probePage(path);
      for (const [member, value] of Object.entries(expected)) {
        assert.equal(answer[member], typeof value === 'function' ? value() : value, member);
      }
    });
  }

  test('an icon address cut to 8192 code units', async () => {
    const { icon } = await probePage('/icons/long-address.html');
    assert.equal(icon.length, 8192);
    assert.equal(icon, site.url(`/icons/${'a'.repeat(9000)}.svg`).slice(0, 8192));
  });

  test('the host name of the other origin', async () => {
    const answer = await probePage('/titles/blank.html', { origin: site.crossOrigin });
    assert.equal(answer.title, 'localhost');
    assert.equal(answer.fallback, fallback(site.crossOrigin));
  });

  test('a title changed by script', async () => {
    const page = await context.newPage();
    try {
      await page.goto(site.url('/titles/changes.html'));
      assert.equal((await probe(page)).title, 'Before');
      await page.waitForFunction(() => document.title === 'After');
      assert.equal((await probe(page)).title, 'After');
    } finally {
      await page.close();
    }
  });

  test('a page that replaced string, array and object built-ins', async () => {
    assert.deepEqual(await probePage('/odd-prototypes.html'), {
      title: 'Odd prototypes',
      theme: 'dark',
      icon: site.url('/icons/site.svg?odd=1'),
      fallback: fallback(),
    });
  });

  test('a page whose DOM and URL throw', async () => {
    assert.deepEqual(await probePage('/hostile-dom.html'), {
      title: '127.0.0.1',
      theme: '',
      icon: '',
      fallback: fallback(),
    });
  });
});

describe('theme', () => {
  // [root attributes, theme]
  const cases = [
    [{}, ''],
    [{ lang: 'en' }, ''],
    [{ 'data-theme': 'Light' }, 'light'],
    [{ 'data-theme': 'DARK' }, 'dark'],
    [{ class: 'theme-dark' }, 'dark'],
    [{ class: 'darkmode' }, ''],
    [{ class: 'nightlight lightdark' }, ''],
    [{ class: 'dark2' }, 'dark'],
    [{ class: '_light_' }, 'light'],
    [{ class: 'édark' }, 'dark'],
    [{ class: 'darkness light' }, 'light'],
    [{ class: 'light', 'data-theme': 'dark' }, 'dark'],
    [{ class: 'light', 'data-color-scheme': 'dark' }, 'dark'],
    [{ class: 'dark', theme: 'light' }, 'light'],
    [{ class: 'light', 'color-scheme': 'dark' }, 'dark'],
    [{ 'data-color-scheme': 'light', 'data-theme': 'dark' }, 'dark'],
    [{ 'color-scheme': 'dark', theme: 'light' }, 'light'],
    [{ 'data-theme': 'auto', class: 'dark' }, 'dark'],
    [{ 'data-theme': '', class: 'light' }, 'light'],
    [{ 'data-mode': 'is-LIGHT' }, 'light'],
    [{ style: '--scheme: dark', 'data-x': 'light' }, 'dark'],
    [{ class: 'a\tdark' }, 'dark'],
  ];
  for (const [attributes, theme] of cases) {
    test(`${JSON.stringify(attributes)} gives "${theme}"`, async () => {
      const answer = await probePage('/probe.html', {
        prepare: `(() => {
          const root = document.documentElement;
          for (const { name } of [...root.attributes]) root.removeAttribute(name);
          for (const [name, value] of Object.entries(${JSON.stringify(attributes)})) {
            root.setAttribute(name, value);
          }
        })()`,
      });
      assert.equal(answer.theme, theme);
    });
  }
});

describe('title', () => {
  const emoji = '\u{1F600}';
  // [title, expected]; null: the host name
  const cases = [
    ['Plain', 'Plain'],
    ['  Padded  ', 'Padded'],
    ['\u00a0\u3000 Wide spaces \ufeff', 'Wide spaces'],
    ['青舟 Pelt', '青舟 Pelt'],
    ['', null],
    [' \t\n ', null],
    ['\u00a0', null],
    ['x'.repeat(600), 'x'.repeat(512)],
    [`  ${'y'.repeat(520)}  `, 'y'.repeat(512)],
    // Code units, not characters: the cut may split a surrogate pair.
    [`a${emoji.repeat(300)}`, `a${emoji.repeat(300)}`.slice(0, 512)],
  ];
  for (const [title, expected] of cases) {
    test(`${JSON.stringify(title.length > 40 ? `${title.slice(0, 20)}…(${title.length})` : title)}`, async () => {
      const answer = await probePage('/probe.html', {
        prepare: `document.title = ${JSON.stringify(title)}`,
      });
      assert.equal(answer.title, expected ?? '127.0.0.1');
    });
  }

  test('a document without a root element', async () => {
    const answer = await probePage('/index.html', { prepare: 'document.documentElement.remove()' });
    assert.deepEqual(answer, { title: '127.0.0.1', theme: '', icon: '', fallback: fallback() });
  });
});

describe('icon', () => {
  // [head markup, expected icon path or address]; '' for no icon
  const cases = [
    ['', ''],
    ['<link rel="icon" href="/a.png">', ''],
    ['<link rel="icon" type="image/png" href="/a.png">', ''],
    ['<link rel="icon" type="image/svg+xml" href="/icon">', '/icon'],
    ['<link rel="icon" type="image/svg+xml" href="/a.png">', '/a.png'],
    ['<link rel="icon" href="/a.svg">', '/a.svg'],
    ['<link rel="icon" href="/A.SVG?v=1">', '/A.SVG?v=1'],
    ['<link rel="icon" href="/a.Svg#frag">', '/a.Svg#frag'],
    ['<link rel="icon" href="/a.png?as=.svg">', '/a.png?as=.svg'],
    ['<link rel="icon" href="/a.svgz">', ''],
    ['<link rel="icon" href="/a.svg.png">', ''],
    ['<link rel="icon" href="/svg">', ''],
    ['<link rel="shortcut icon" href="b.svg">', '/b.svg'],
    ['<link rel=" ICON " href="/c.svg">', '/c.svg'],
    ['<link rel="apple-touch-icon\ticon" href="/d.svg">', '/d.svg'],
    ['<link rel="icons" href="/e.svg">', ''],
    ['<link rel="apple-touch-icon" href="/e.svg">', ''],
    ['<link rel="mask-icon" href="/e.svg">', ''],
    ['<link rel="iconic" type="image/svg+xml" href="/e">', ''],
    ['<link href="/e.svg">', ''],
    ['<link rel="icon" href="/a.png"><link rel="icon" href="/first.svg"><link rel="icon" href="/second.svg">', '/first.svg'],
    ['<link rel="icon" type="image/svg+xml"><link rel="icon" href="/after-missing.svg">', '/after-missing.svg'],
    ['<link rel="icon" href="http://[::1/broken.svg"><link rel="icon" href="/after-broken.svg">', '/after-broken.svg'],
    ['<base href="/static/"><link rel="icon" href="i.svg">', '/static/i.svg'],
    ['<link rel="icon" href="//localhost:1/remote.svg">', 'http://localhost:1/remote.svg'],
    ['<link rel="icon" type="image/svg+xml" href="data:image/svg+xml,<svg/>">', 'data:image/svg+xml,<svg/>'],
  ];
  for (const [head, expected] of cases) {
    test(head || 'no links', async () => {
      const answer = await probePage('/probe.html', {
        prepare: `document.head.innerHTML = ${JSON.stringify(head)}`,
      });
      const address = expected === '' ? '' : new URL(expected, site.origin).href;
      assert.equal(answer.icon, address);
      assert.equal(answer.fallback, fallback());
    });
  }

  test('a link in the body counts in document order', async () => {
    const answer = await probePage('/probe.html', {
      prepare: `document.head.innerHTML = '<link rel="icon" href="/a.png">';
        document.body.insertAdjacentHTML('beforeend', '<link rel="icon" href="/late.svg">');`,
    });
    assert.equal(answer.icon, site.url('/late.svg'));
  });

  test('a fallback ignores the query and fragment of the page', async () => {
    const answer = await probePage('/probe.html?page=1#top');
    assert.equal(answer.fallback, fallback());
  });
});

// The link script in Chromium, against the test site.
//
// A recorder replaces window.open before the link script is injected, so the
// script captures the recorder: every call it makes is kept in the frame's
// window.__openCalls as [address, target, features], and no window opens.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchChromium, readSource } from '../support/chromium.mjs';
import { startTestSite } from '../support/test-site.mjs';

const linkScript = readSource('site/link_script.js');

const recorder = `(() => {
  const calls = [];
  Object.defineProperty(window, '__openCalls', { value: calls });
  window.open = function (...args) {
    calls.push(args);
    return null;
  };
})();`;

// A page-side listener that runs before the link script: it cancels clicks on
// #page-cancels, as a page could only do by getting in first.
const earlyCanceller = `window.addEventListener('click', (event) => {
  if (event.target.closest && event.target.closest('#page-cancels')) event.preventDefault();
}, true);`;

// Long enough for a click's default navigation to reach the server.
const SETTLE_MS = 400;

let browser;
let site;

before(async () => {
  [browser, site] = await Promise.all([launchChromium(), startTestSite()]);
});

after(async () => {
  await Promise.all([browser?.close(), site?.close()]);
});

// A fresh context and page with the init scripts in this order (the recorder
// first unless asked otherwise), at `path` of the test site.
const openPage = async (path, { scripts = [recorder, linkScript], origin = site.origin } = {}) => {
  const context = await browser.newContext();
  const page = await context.newPage();
  for (const script of scripts) {
    await page.addInitScript(script);
  }
  await page.goto(new URL(path, origin).href);
  return { context, page };
};

// Where an element is once scrolled into view, for clicks by coordinates.
const boxInView = async (page, selector) => {
  const element = page.locator(selector);
  await element.scrollIntoViewIfNeeded();
  return element.boundingBox();
};

const openCalls = (frame) => frame.evaluate(() => window.__openCalls.map((call) => [...call]));

const requestsFor = (search) =>
  site.requests.filter((r) => r.path === '/landing.html' && r.search === search);

const assertStayed = async (page, url, search) => {
  await page.waitForTimeout(SETTLE_MS);
  assert.equal(page.url(), url, 'the page did not navigate');
  assert.deepEqual(requestsFor(search), [], 'the link target was never requested');
};

describe('links that leave for the default browser', () => {
  const opened = (path, origin = () => site.origin) => () => [
    [new URL(path, origin()).href, '_blank', 'noopener'],
  ];
  const cases = [
    ['a same-site link', '#same-site', {}, opened('/landing.html?from=same-site')],
    ['a relative link', '#relative', {}, opened('/landing.html?from=relative')],
    [
      'a cross-site link',
      '#cross-site',
      {},
      opened('/landing.html?from=cross-site', () => site.crossOrigin),
    ],
    ['a link with target _blank', '#target-blank', {}, opened('/landing.html?from=target-blank')],
    ['a click on text nested in a link', '#nested-inner b', {}, opened('/landing.html?from=nested')],
    ['a link in an open shadow tree', '#shadow-link', {}, opened('/landing.html?from=shadow')],
    ['an SVG link', '#svg-link', {}, opened('/landing.html?from=svg')],
    ['a middle click', '#same-site', { button: 'middle' }, opened('/landing.html?from=same-site')],
    [
      'a Ctrl click',
      '#same-site',
      { modifiers: ['Control'] },
      opened('/landing.html?from=same-site'),
    ],
    ['an in-page anchor with Shift', '#anchor', { modifiers: ['Shift'] }, opened('/links.html#section')],
    ['an in-page anchor with Ctrl', '#anchor', { modifiers: ['Control'] }, opened('/links.html#section')],
    ['an in-page anchor with Meta', '#anchor', { modifiers: ['Meta'] }, opened('/links.html#section')],
    ['an in-page anchor, middle click', '#anchor', { button: 'middle' }, opened('/links.html#section')],
    ['an in-page anchor with target _blank', '#anchor-blank', {}, opened('/links.html#section')],
    ['an anchor on another query', '#anchor-other-query', {}, opened('/links.html?page=2#section')],
    ['a link to this page without a fragment', '#same-page-no-hash', {}, opened('/links.html')],
  ];

  for (const [name, selector, options, expected] of cases) {
    test(name, async () => {
      const { context, page } = await openPage('/links.html');
      try {
        const url = page.url();
        await page.click(selector, options);
        assert.deepEqual(await openCalls(page), expected());
        await page.waitForTimeout(SETTLE_MS);
        assert.equal(page.url(), url, 'the page did not navigate');
        assert.equal(
          await page.locator('body').getAttribute('data-window-capture'),
          null,
          "the page's own window listener never saw the click",
        );
      } finally {
        await context.close();
      }
    });
  }

  test('a link against a base address resolves against it', async () => {
    const { context, page } = await openPage('/base.html');
    try {
      await page.click('#base-relative');
      await page.click('#base-anchor');
      assert.deepEqual(await openCalls(page), [
        [site.url('/nested/folder/page.html?from=base'), '_blank', 'noopener'],
        [site.url('/nested/folder/#top'), '_blank', 'noopener'],
      ]);
    } finally {
      await context.close();
    }
  });

  test('image map areas', async () => {
    const { context, page } = await openPage('/links.html');
    try {
      const box = await boxInView(page, '#map-image');
      await page.mouse.click(box.x + 50, box.y + 50);
      await page.mouse.click(box.x + 150, box.y + 50);
      assert.deepEqual(await openCalls(page), [
        [site.url('/landing.html?from=area'), '_blank', 'noopener'],
        [site.crossUrl('/landing.html?from=area'), '_blank', 'noopener'],
      ]);
      await assertStayed(page, site.url('/links.html'), '?from=area');
    } finally {
      await context.close();
    }
  });

  test('a real window.open: a new window without opener, the page stays', async () => {
    const { context, page } = await openPage('/links.html', { scripts: [linkScript] });
    try {
      const [popup] = await Promise.all([context.waitForEvent('page'), page.click('#cross-site')]);
      await popup.waitForURL(site.crossUrl('/landing.html?from=cross-site'));
      assert.equal(await popup.evaluate(() => window.opener), null);
      assert.equal(page.url(), site.url('/links.html'));
      assert.equal(context.pages().length, 2);
    } finally {
      await context.close();
    }
  });
});

describe('clicks the link script leaves alone', () => {
  test('an in-page anchor scrolls within the page', async () => {
    for (const selector of ['#anchor', '#anchor-absolute', '#anchor-self']) {
      const { context, page } = await openPage('/links.html');
      try {
        await page.click(selector);
        await page.waitForFunction(() => location.hash === '#section' && window.scrollY > 1000);
        assert.deepEqual(await openCalls(page), [], selector);
        assert.match(
          await page.locator('body').getAttribute('data-window-capture'),
          /click:/,
          "the page's own listener saw the click",
        );
      } finally {
        await context.close();
      }
    }
  });

  test('an empty fragment stays in the page', async () => {
    const { context, page } = await openPage('/links.html');
    try {
      await page.click('#anchor-empty');
      await page.waitForURL(site.url('/links.html#'));
      assert.deepEqual(await openCalls(page), []);
    } finally {
      await context.close();
    }
  });

  test('a right click', async () => {
    const { context, page } = await openPage('/links.html');
    try {
      await page.click('#same-site', { button: 'right' });
      assert.deepEqual(await openCalls(page), []);
      assert.match(
        await page.locator('body').getAttribute('data-window-capture'),
        /auxclick:same-site/,
      );
      await assertStayed(page, site.url('/links.html'), '?from=same-site');
    } finally {
      await context.close();
    }
  });

  test('a link with a download attribute downloads', async () => {
    const { context, page } = await openPage('/links.html');
    try {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
      assert.equal(download.url(), site.url('/download/report.txt'));
      assert.equal(download.suggestedFilename(), 'report.txt');
      assert.deepEqual(await openCalls(page), []);
    } finally {
      await context.close();
    }
  });

  test('a mail link reaches the page', async () => {
    const { context, page } = await openPage('/links.html');
    try {
      await page.click('#mailto');
      assert.deepEqual(await openCalls(page), []);
      assert.match(await page.locator('body').getAttribute('data-window-capture'), /click:mailto/);
      assert.equal(page.url(), site.url('/links.html'));
    } finally {
      await context.close();
    }
  });

  test('a javascript: link runs', async () => {
    const { context, page } = await openPage('/links.html');
    try {
      await page.click('#javascript-link');
      await page.waitForFunction(() => document.body.dataset.javascriptLink === 'ran');
      assert.deepEqual(await openCalls(page), []);
    } finally {
      await context.close();
    }
  });

  test('a link whose address does not parse', async () => {
    const { context, page } = await openPage('/links.html');
    try {
      await page.click('#unparsable');
      assert.deepEqual(await openCalls(page), []);
      assert.match(await page.locator('body').getAttribute('data-window-capture'), /click:unparsable/);
    } finally {
      await context.close();
    }
  });

  test('an anchor without href and a button', async () => {
    const { context, page } = await openPage('/links.html');
    try {
      await page.click('#no-href');
      await page.click('#plain-button');
      assert.deepEqual(await openCalls(page), []);
      assert.equal(
        await page.locator('body').getAttribute('data-window-capture'),
        'click:no-href click:plain-button ',
      );
    } finally {
      await context.close();
    }
  });

  test('a click made by script navigates the page itself', async () => {
    const { context, page } = await openPage('/links.html');
    try {
      await Promise.all([
        page.waitForURL(site.url('/landing.html?from=same-site')),
        page.evaluate(() => document.getElementById('same-site').click()),
      ]);
      assert.deepEqual(requestsFor('?from=same-site').length, 1);
    } finally {
      await context.close();
    }
  });

  test('a click the page cancelled before the link script', async () => {
    const { context, page } = await openPage('/links.html', {
      scripts: [recorder, earlyCanceller, linkScript],
    });
    try {
      await page.click('#page-cancels');
      assert.deepEqual(await openCalls(page), []);
      assert.match(
        await page.locator('body').getAttribute('data-window-capture'),
        /click:page-cancels/,
      );
      await assertStayed(page, site.url('/links.html'), '?from=page-cancels');
    } finally {
      await context.close();
    }
  });

  // The window's listener cannot see into a closed shadow tree: the event's
  // composed path stops at the host, so such a link keeps its default action
  // (the site view's navigation policy then judges the navigation).
  test('a link in a closed shadow tree is out of reach', async () => {
    const { context, page } = await openPage('/links.html');
    try {
      const box = await boxInView(page, '#closed-shadow-host');
      await Promise.all([
        page.waitForURL(site.url('/landing.html?from=closed-shadow')),
        page.mouse.click(box.x + 10, box.y + box.height / 2),
      ]);
    } finally {
      await context.close();
    }
  });
});

describe('every frame', () => {
  const cases = [
    ['a same-origin frame', 'same-origin-frame', '#frame-same-site', () => site.url('/landing.html?from=frame')],
    ['a same-origin frame, cross-site link', 'same-origin-frame', '#frame-cross-site', () => site.crossUrl('/landing.html?from=frame')],
    ['a cross-origin frame', 'cross-origin-frame', '#frame-same-site', () => site.crossUrl('/landing.html?from=frame')],
    ['a cross-origin frame, link back', 'cross-origin-frame', '#frame-cross-site', () => site.url('/landing.html?from=frame')],
    ['a srcdoc frame', 'srcdoc-frame', '#srcdoc-link', () => site.url('/landing.html?from=srcdoc')],
  ];
  for (const [name, frameName, selector, expected] of cases) {
    test(name, async () => {
      const { context, page } = await openPage('/frames.html');
      try {
        const frame = page.frame({ name: frameName });
        const before = frame.url();
        await page.frameLocator(`#${frameName}`).locator(selector).click();
        assert.deepEqual(await openCalls(frame), [[expected(), '_blank', 'noopener']]);
        await page.waitForTimeout(SETTLE_MS);
        assert.equal(frame.url(), before);
      } finally {
        await context.close();
      }
    });
  }

  test('an in-page anchor inside a frame stays in the frame', async () => {
    const { context, page } = await openPage('/frames.html');
    try {
      const frame = page.frame({ name: 'cross-origin-frame' });
      await page.frameLocator('#cross-origin-frame').locator('#frame-anchor').click();
      await frame.waitForURL(site.crossUrl('/frame-links.html#bottom'));
      assert.deepEqual(await openCalls(frame), []);
    } finally {
      await context.close();
    }
  });
});

describe('a robust injection', () => {
  test('a page that replaces built-ins after load', async () => {
    const { context, page } = await openPage('/hostile-links.html');
    try {
      await page.click('#same-site');
      await page.click('#anchor');
      await page.waitForURL(site.url('/hostile-links.html#end'));
      assert.deepEqual(await openCalls(page), [
        [site.url('/landing.html?from=hostile'), '_blank', 'noopener'],
      ]);
      assert.equal(await page.locator('body').getAttribute('data-called'), null);
    } finally {
      await context.close();
    }
  });

  test('injected twice, a click opens once', async () => {
    const { context, page } = await openPage('/links.html', {
      scripts: [recorder, linkScript, linkScript],
    });
    try {
      await page.click('#same-site');
      await page.click('#same-site', { button: 'middle' });
      assert.equal((await openCalls(page)).length, 2);
    } finally {
      await context.close();
    }
  });

  test('leaves no names on the window', async () => {
    const names = async (scripts) => {
      const { context, page } = await openPage('/links.html', { scripts });
      try {
        return await page.evaluate(() => ({
          window: Object.getOwnPropertyNames(window).sort(),
          symbols: Object.getOwnPropertySymbols(window).length,
          openLink: typeof openLink,
        }));
      } finally {
        await context.close();
      }
    };
    assert.deepEqual(await names([linkScript]), await names([]));
  });

  test('works in an XHTML document', async () => {
    const { context, page } = await openPage('/page.xhtml');
    try {
      await page.click('#xhtml-link');
      assert.deepEqual(await openCalls(page), [
        [site.url('/landing.html?from=xhtml'), '_blank', 'noopener'],
      ]);
    } finally {
      await context.close();
    }
  });
});

// Where the user lets the site's links stay in the window, the host tells
// each document its site through the peltLinks channel; this stand-in
// answers with `rule` as the host would (null: links leave as ever).
const linkChannel = (rule) => `(() => {
  const answer = ${JSON.stringify(JSON.stringify(rule))};
  const asked = [];
  Object.defineProperty(window, '__linkQuestions', { value: asked });
  window.webkit = { messageHandlers: { peltLinks: {
    postMessage(address) { asked.push(address); return Promise.resolve(answer); },
  } } };
})();`;

// The test site's page origin is 127.0.0.1: an address is a site of its own.
const ownSite = { scheme: 'http:', domain: '127.0.0.1', exact: true };

const openApp = (rule) =>
  openPage('/app.html', { scripts: [recorder, linkChannel(rule), linkScript] });

// The document has its answer once it asked; clicks before it leave.
const settled = (page) => page.waitForFunction(() => window.__linkQuestions.length === 1);

describe('the site\'s own links, kept in the window', () => {
  test('a History-API app routes its own links; nothing reaches the browser', async () => {
    const { context, page } = await openApp(ownSite);
    try {
      await settled(page);
      assert.deepEqual(await page.evaluate(() => window.__linkQuestions), [site.url('/app.html')]);
      for (const view of ['reports', 'accounts', 'budget']) {
        await page.click(`#${view}`);
        assert.equal(await page.textContent('#view'), view);
        assert.equal(page.url(), site.url(`/app.html?view=${view}`));
      }
      await page.goBack();
      assert.equal(await page.textContent('#view'), 'accounts');
      assert.deepEqual(await openCalls(page), []);
      assert.equal(site.requests.filter((r) => r.path === '/app.html' && r.search !== '').length, 0,
        'the app routed without loading');
    } finally {
      await context.close();
    }
  });

  test('a plain link of the site loads in the page', async () => {
    const { context, page } = await openApp(ownSite);
    try {
      await settled(page);
      await Promise.all([page.waitForURL(site.url('/landing.html?from=app')), page.click('#plain')]);
      assert.deepEqual(requestsFor('?from=app').length, 1);
    } finally {
      await context.close();
    }
  });

  const leaving = [
    ['another site', '#cross', {}, () => site.crossUrl('/landing.html?from=app')],
    ['a middle click', '#reports', { button: 'middle' }, () => site.url('/app.html?view=reports')],
    ['a Ctrl click', '#reports', { modifiers: ['Control'] }, () => site.url('/app.html?view=reports')],
    ['a Shift click', '#plain', { modifiers: ['Shift'] }, () => site.url('/landing.html?from=app')],
    ['target _blank with a middle click', '#blank', { button: 'middle' },
      () => site.url('/landing.html?from=app-blank')],
  ];
  for (const [name, selector, options, address] of leaving) {
    test(`${name} still goes to the default browser`, async () => {
      const { context, page } = await openApp(ownSite);
      try {
        await settled(page);
        await page.click(selector, options);
        assert.deepEqual(await openCalls(page), [[address(), '_blank', 'noopener']]);
        assert.equal(await page.textContent('#view'), 'home');
        assert.equal(page.url(), site.url('/app.html'));
      } finally {
        await context.close();
      }
    });
  }

  test('a plain click on a target _blank link of the site loads in the window, not the browser', async () => {
    const { context, page } = await openApp(ownSite);
    try {
      await settled(page);
      await page.click('#blank');
      assert.deepEqual(await openCalls(page), [[site.url('/landing.html?from=app-blank'), '_top']]);
    } finally {
      await context.close();
    }
  });

  test('a rule for another domain keeps nothing of this one', async () => {
    const { context, page } = await openApp({ scheme: 'http:', domain: 'example.com', exact: false });
    try {
      await settled(page);
      await page.click('#reports');
      assert.deepEqual(await openCalls(page), [[site.url('/app.html?view=reports'), '_blank', 'noopener']]);
    } finally {
      await context.close();
    }
  });

  test('the setting off (no rule): the sidebar opens the browser, as before', async () => {
    const { context, page } = await openApp(null);
    try {
      await settled(page);
      await page.click('#reports');
      assert.deepEqual(await openCalls(page), [[site.url('/app.html?view=reports'), '_blank', 'noopener']]);
      assert.equal(await page.textContent('#view'), 'home');
    } finally {
      await context.close();
    }
  });
});

// The bar says where the window is and what the program kept from the site:
// a page of another site (a redirect sign-in, a page a frame sent the window
// to) shows its host, its connection and the way back; a blocked window, a
// form for a new window, more windows than the bound and the first link of
// the site sent to the browser each get a short notice in the bar, light and
// dark, while the keyboard stays in the page.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  artifacts, countColourIn, geometry, onClient, screenshot, waitFor, waitForColour, waitForShot, windowsNamed, xdotool,
} from './desktop.mjs';
import { CLIENT_WIDTH, TARGET, showSite } from './running-site.mjs';

const SIGN_IN = [200, 50];
const WRITTEN = [200, 130];
const FLOOD = [200, 210];
const POST = [200, 290];
const LINK = [200, 370];
const TYPING = [200, 440];
const FRAME = [690, 70];

// The bar's parts, in its own pixels: the window buttons (four of 44) at
// the right end, the way back and the notice just left of them.
const NAV_LEFT = CLIENT_WIDTH - 4 * 44;
const BACK = [NAV_LEFT - 6 - 40, 20];
const NOTICE_CONTROL = [NAV_LEFT - 6 - 3 - 20, 20];
const BAR_REGION = { x: 0, y: 0, width: NAV_LEFT, height: 40 };

const LOOKS = {
  light: { note: [0xf6, 0xee, 0xd8], insecure: [0xef, 0xe0, 0xde], accent: [0x24, 0x5d, 0x47] },
  dark: { note: [0x3b, 0x36, 0x24], insecure: [0x30, 0x23, 0x23], accent: [0xb4, 0xd4, 0xb0] },
};

const settingsOf = (app) => JSON.parse(readFileSync(join(app.profile.settingsFolder, 'settings.json'), 'utf8'));
const permissionsFile = (profile) => join(profile.data, 'app.ferrow.desktop', 'permissions.json');

async function startApp({ theme = 'light', refused = false } = {}) {
  const app = await showSite(`/bar-notices.html${theme === 'dark' ? '?theme=dark' : ''}`, {
    prepare: ({ site, profile }) => {
      if (!refused) return;
      mkdirSync(join(profile.data, 'app.ferrow.desktop'), { recursive: true });
      writeFileSync(permissionsFile(profile), JSON.stringify({ [site.origin]: { popups: 'deny' } }));
    },
  });
  app.look = LOOKS[theme];
  app.theme = theme;
  await waitFor('the page', () => app.title() === 'Bar notices ready');
  await app.waitForDrawn(...LINK, TARGET, 'the page\'s buttons drawn');
  return app;
}

// Clicks a point of the bar, in its own pixels.
function clickBar(app, [x, y]) {
  const origin = app.client();
  xdotool('mousemove', '--sync', String(origin.x + x), String(origin.y + y));
  xdotool('click', '1');
}

const inBar = (app) => onClient(app.id, BAR_REGION);

// Waits until the bar shows (or, `shown` false, no longer shows) a notice:
// its note-coloured patch, with the control in the accent colour when it
// has one. Answers the screenshot, kept as `name`.
function waitForNotice(app, name, { shown = true, control = false } = {}) {
  return waitForShot(`the bar's notice ${shown ? 'shown' : 'gone'}`, join(artifacts, name), (shot) => {
    const note = countColourIn(shot, inBar(app), app.look.note, 2);
    if (!shown) return note < 200;
    return note > 1500 && (!control || countColourIn(shot, inBar(app), app.look.accent, 4) > 400);
  }, 20000);
}

// Waits until the bar says the page is of another site on a connection that
// is not secure (the red chip), or (`away` false) says so no longer.
function waitForAway(app, name, away = true) {
  return waitForShot(`the bar ${away ? 'naming another site' : 'back as on the site'}`, join(artifacts, name), (shot) => {
    const chip = countColourIn(shot, inBar(app), app.look.insecure, 2);
    return away ? chip > 300 : chip < 50;
  }, 20000);
}

// The keyboard is still the page's: what is typed lands in its field.
async function typesIntoPage(app, text) {
  xdotool('type', '--delay', '60', text);
  await waitFor(`"${text}" typed into the page`, () => app.title().endsWith(text));
}

for (const theme of ['light', 'dark']) {
  describe(`where the window is (${theme})`, () => {
    test('a redirect sign-in to another site names its host, and the way back returns', async () => {
      const app = await startApp({ theme });
      try {
        app.click(...SIGN_IN);
        await waitFor('the provider\'s page', () => app.title() === 'Provider sign-in');
        await waitForAway(app, `where-sign-in-${theme}.png`);
        assert.ok(app.site.requests.some((r) => r.path.startsWith('/bar-provider.html') && r.host.startsWith('localhost')));
        clickBar(app, BACK);
        await waitFor('the saved site again', () => app.title() === 'Bar notices ready');
        await waitForAway(app, `where-back-${theme}.png`, false);
        assert.deepEqual(app.defaultBrowser.opened(), []);
      } finally {
        await app.close();
      }
    });
  });
}

describe('where the window is', () => {
  test('a frame of another site that sends the window to its page: the bar names it', async () => {
    const app = await startApp();
    try {
      await app.waitForDrawn(...FRAME, TARGET, 'the frame drawn');
      app.click(...FRAME);
      await waitFor('the frame\'s page', () => app.title() === 'Provider sign-in');
      await waitForAway(app, 'where-frame.png');
      clickBar(app, BACK);
      await waitFor('the saved site again', () => app.title() === 'Bar notices ready');
      await waitForAway(app, 'where-frame-back.png', false);
    } finally {
      await app.close();
    }
  });
});

for (const theme of ['light', 'dark']) {
  describe(`notices (${theme})`, () => {
    test('a blocked window: 已拦截弹出窗口, and 允许 opens it and allows the site', async () => {
      const app = await startApp({ theme, refused: true });
      try {
        const own = new URL(app.site.origin).host;
        app.click(...WRITTEN);
        await waitFor('the page wrote its window', () => app.title() === 'written 1');
        await waitForNotice(app, `notice-blocked-${theme}.png`, { control: true });
        assert.equal(windowsNamed(own, app.run.pid).length, 0);
        // The keyboard stayed in the page.
        app.click(...TYPING);
        await typesIntoPage(app, 'ab');
        clickBar(app, NOTICE_CONTROL);
        const [popup] = await waitFor('the blocked window open', () => {
          const found = windowsNamed(own, app.run.pid);
          return found.length ? found : null;
        });
        await waitForNotice(app, `notice-blocked-gone-${theme}.png`, { shown: false });
        await waitFor('popups remembered as allowed', () => {
          try {
            return JSON.parse(readFileSync(permissionsFile(app.profile), 'utf8'))[app.site.origin]?.popups === 'allow';
          } catch {
            return false;
          }
        });
        // The window shows what the page wrote.
        await waitForColour('the written notes drawn', join(artifacts, `notice-blocked-opened-${theme}.png`), () => {
          const g = geometry(popup);
          return [g.x + 40, g.y + 32 + 60];
        }, [0x22, 0x22, 0x22]);
        assert.deepEqual(app.defaultBrowser.opened(), []);
      } finally {
        await app.close();
      }
    });

    test('twenty windows in one click on a refused site: a few go, the rest are counted', async () => {
      const app = await startApp({ theme, refused: true });
      try {
        app.click(...FLOOD);
        await waitFor('the loop done', () => app.title().startsWith('flooded'));
        await app.defaultBrowser.waitForOpened(4, 10000);
        await waitForNotice(app, `notice-dropped-${theme}.png`);
        await sleep(1000);
        assert.equal(app.defaultBrowser.opened().length, 4);
        app.click(...TYPING);
        await typesIntoPage(app, 'cd');
        // It goes by itself.
        await waitForNotice(app, `notice-dropped-gone-${theme}.png`, { shown: false });
      } finally {
        await app.close();
      }
    });

    test('a form for a new window is not sent, and the bar says so', async () => {
      const app = await startApp({ theme });
      try {
        app.click(...POST);
        await waitForNotice(app, `notice-form-${theme}.png`);
        await sleep(1000);
        assert.deepEqual(app.defaultBrowser.opened(), []);
        assert.equal(app.site.requests.filter((r) => r.path === '/submit').length, 0);
        assert.equal(app.title(), 'Bar notices ready');
      } finally {
        await app.close();
      }
    });

    test('a link of the site sent to the browser: once, with the switch that keeps them', async () => {
      const app = await startApp({ theme });
      try {
        assert.notEqual(settingsOf(app).keep_site_links, true);
        app.click(...LINK);
        const [address] = await app.defaultBrowser.waitForOpened(1, 10000);
        assert.equal(address, `${app.site.origin}/landing.html`);
        await waitForNotice(app, `notice-site-link-${theme}.png`, { control: true });
        app.click(...TYPING);
        await typesIntoPage(app, 'ef');
        clickBar(app, NOTICE_CONTROL);
        await waitFor('keep_site_links saved', () => settingsOf(app).keep_site_links === true);
        assert.equal(settingsOf(app).url, app.site.url('/bar-notices.html' + (theme === 'dark' ? '?theme=dark' : '')));
        await waitForNotice(app, `notice-site-link-gone-${theme}.png`, { shown: false });
        // The keyboard is back in the page.
        await typesIntoPage(app, 'g');
      } finally {
        await app.close();
      }
    });
  });
}

// A browser's own keys in the site view, end to end: real key presses
// (xdotool) into the real program showing the local test site. The pages
// report what happened in their titles, which the window's title mirrors.
import { test, describe, before, after } from 'node:test';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startTestSite } from '../support/test-site.mjs';
import {
  artifacts, countColour, geometry, launch, makeProfile, near, pixel, screenSize, screenshot, stop,
  waitFor, waitForShot, windowTitle, wmctrl, wmState, xdotool,
} from './desktop.mjs';
import { BAR, CLIENT_WIDTH, DARK_BAR, pages, saveSettings, shellWindow, showSite } from './running-site.mjs';
import { waitForBarPage } from './dialogs.mjs';

const key = (chord) => xdotool('key', '--clearmodifiers', chord);

// Visible windows of a process (xdotool's --pid also lets through windows
// that name no process: the window's own _NET_WM_PID decides).
function windowsOf(pid) {
  return xdotool('search', '--onlyvisible', '--pid', String(pid), '--name', '.').split('\n')
    .filter(Boolean);
}

// The part of the screen where the find bar sits: the bar between the title
// and the window buttons.
function findBarRegion(app) {
  const { x, y } = app.client();
  return { x: x + CLIENT_WIDTH - 176 - 380, y: y + 6, width: 380, height: 28 };
}

// The focused field's ring is the only thing in the accent colour there.
const accent = { light: [0x24, 0x5d, 0x47], dark: [0xb4, 0xd4, 0xb0] };

// How many pixels of `rgb` lie in `region` of a screenshot.
function pixelsIn(shot, region, rgb, name, fuzz = 3) {
  const part = join(artifacts, name);
  return countColour(cropTo(shot, region, part), rgb, fuzz);
}

function cropTo(shot, region, out) {
  execFileSync('/usr/bin/convert', [shot, '-crop', `${region.width}x${region.height}+${region.x}+${region.y}`, '+repage', out]);
  return out;
}

// Waits until the find bar's field shows with its focus ring (open: true)
// or no ring shows there (open: false); answers the screenshot.
function waitForFindBar(app, { open, theme = 'light', name = `find-${open ? 'open' : 'closed'}` }) {
  const region = findBarRegion(app);
  return waitForShot(`the find bar ${open ? 'open, its field focused' : 'closed'}`, join(artifacts, `${name}.png`),
    (shot) => {
      const ring = pixelsIn(shot, region, accent[theme], `${name}-bar.png`, 8);
      return open ? ring > 300 : ring === 0;
    });
}

describe('keys in the site view', () => {
  let app;
  const place = () => app.title()?.split(' ') ?? [];
  before(async () => {
    app = await showSite('/browse.html');
    await waitFor('the page', () => place()[1] === 'start', 60000);
  });
  after(() => app.close());

  test('F5 and Ctrl+R reload: the site is asked for the page again', async () => {
    const asked = () => app.site.requests.filter((r) => r.path === '/browse.html').length;
    assert.equal(asked(), 1);
    key('F5');
    await waitFor('the reload by F5', () => asked() === 2);
    key('ctrl+r');
    await waitFor('the reload by Ctrl+R', () => asked() === 3);
    key('ctrl+shift+r');
    await waitFor('the reload past the cache', () => asked() === 4);
  });

  test('Alt+Left and Alt+Right go back and forward', async () => {
    await waitFor('the page after reloading', () => place()[1] === 'start');
    app.click(100, 50);
    await waitFor('the second page', () => place()[1] === 'second');
    key('alt+Left');
    await waitFor('back on the first page', () => place()[1] === 'start');
    key('alt+Right');
    await waitFor('forward on the second page', () => place()[1] === 'second');
  });

  test('Ctrl+plus, Ctrl+minus and Ctrl+0 zoom the page', async () => {
    const width = () => Number(place()[2]);
    assert.equal(width(), CLIENT_WIDTH);
    key('ctrl+plus');
    await waitFor('a wider zoom', () => width() === Math.floor(CLIENT_WIDTH / 1.1) || width() === Math.round(CLIENT_WIDTH / 1.1));
    key('ctrl+minus');
    await waitFor('back at 100 %', () => width() === CLIENT_WIDTH);
    key('ctrl+minus');
    await waitFor('a narrower zoom', () => width() > CLIENT_WIDTH);
    key('ctrl+0');
    await waitFor('100 % again', () => width() === CLIENT_WIDTH);
  });

  test('Ctrl with the mouse wheel zooms too', async () => {
    const width = () => Number(place()[2]);
    const { x, y } = app.client();
    xdotool('mousemove', '--sync', String(x + 500), String(y + BAR + 300));
    xdotool('keydown', 'ctrl');
    xdotool('click', '4');
    xdotool('keyup', 'ctrl');
    await waitFor('the wheel zoom', () => width() < CLIENT_WIDTH);
    key('ctrl+0');
    await waitFor('100 % again', () => width() === CLIENT_WIDTH);
  });

  test('Ctrl+F opens the find bar; Enter and Shift+Enter step through the matches; Escape closes it', async () => {
    // A Ctrl+F before the bar's page is up finds no find bar to open. The
    // page's title ("browse start 1040 -") is wider than the stand-in's.
    await waitForBarPage(app);
    // The keyboard in the site, where Ctrl+F is a browser key.
    app.click(600, 400);
    const region = findBarRegion(app);
    const before = screenshot(join(artifacts, 'find-closed.png'));
    assert.equal(pixelsIn(before, region, accent.light, 'find-closed-bar.png', 8), 0);
    key('ctrl+f');
    await waitForFindBar(app, { open: true });
    xdotool('type', '--delay', '60', 'needle');
    await waitFor('the first match selected', () => place()[3] === 'n1');
    // The count: muted text next to the field, not the red of "no match".
    const countRegion = { x: region.x + 200 + 8, y: region.y, width: 76, height: region.height };
    // While the keyboard is in the field, the current match stands out in
    // the page in the find's orange, not the pale grey of a selection in a
    // page without the keyboard.
    const { x, y } = app.client();
    const page = { x, y: y + BAR, width: CLIENT_WIDTH, height: 400 };
    const orange = (shot) => pixelsIn(shot, page, [0xff, 0x96, 0x32], 'find-match-light.png', 10);
    const open = await waitForShot('the bar with its count and the match', join(artifacts, 'find-bar-light.png'), (shot) =>
      pixelsIn(shot, region, accent.light, 'find-open-bar.png', 8) > 300 &&
      pixelsIn(shot, countRegion, [0x64, 0x72, 0x69], 'find-count.png', 25) > 20 &&
      orange(shot) > 80);
    const ring = pixelsIn(open, region, accent.light, 'find-open-bar.png', 8);
    assert.ok(ring > 300, `the focused field shows in the bar (${ring} accent pixels)`);
    assert.ok(pixelsIn(open, countRegion, [0x64, 0x72, 0x69], 'find-count.png', 25) > 20, 'a count is shown');
    assert.equal(pixelsIn(open, countRegion, [0xb4, 0x4d, 0x36], 'find-count-red.png', 10), 0);
    const match = orange(open);
    assert.ok(match > 80, `the current match is drawn in orange (${match} pixels)`);

    key('Return');
    await waitFor('the second match', () => place()[3] === 'n2');
    key('Return');
    await waitFor('the third match', () => place()[3] === 'n3');
    key('shift+Return');
    await waitFor('the second match again', () => place()[3] === 'n2');

    // A text without matches says so, in the status colour.
    xdotool('type', '--delay', '60', 'zz');
    const none = await waitForShot('"no match" in red', join(artifacts, 'find-no-match.png'),
      (shot) => pixelsIn(shot, countRegion, [0xb4, 0x4d, 0x36], 'find-none-red.png', 12) > 10);
    assert.ok(pixelsIn(none, countRegion, [0xb4, 0x4d, 0x36], 'find-none-red.png', 12) > 10, '"no match" shown');

    key('Escape');
    const closed = await waitForFindBar(app, { open: false, name: 'find-closed-again' });
    assert.equal(pixelsIn(closed, region, accent.light, 'find-closed-again-bar.png', 8), 0, 'the bar is closed');
    // The keyboard is back in the site: its keys work again.
    key('ctrl+plus');
    await waitFor('a zoom after closing', () => Number(place()[2]) < CLIENT_WIDTH);
    key('ctrl+0');
    await waitFor('100 % again', () => Number(place()[2]) === CLIENT_WIDTH);
  });

  test('F12 opens the inspector for the site, in a window of its own, but not from the shell page', async () => {
    const count = windowsOf(app.run.pid).length;
    // With the keyboard in the find bar (the shell page), F12 does nothing.
    key('ctrl+f');
    await waitForFindBar(app, { open: true, name: 'find-before-f12' });
    key('F12');
    // Time for an inspector to open, were F12 let through.
    await sleep(1500);
    assert.equal(windowsOf(app.run.pid).length, count, 'no inspector for the shell page');
    key('Escape');
    await waitForFindBar(app, { open: false, name: 'find-after-f12' });
    key('F12');
    const inspector = await waitFor('the inspector window', () => windowsOf(app.run.pid).find((id) =>
      id !== app.id && windowTitle(id)?.includes('Inspector')), 20000);
    const frame = geometry(inspector);
    assert.ok(frame.width > 200 && frame.height > 200, 'a real window');
    screenshot(join(artifacts, 'inspector.png'));
    // Closed through the window manager, as a user would: destroying the
    // window behind the toolkit's back ends the program with an X error.
    wmctrl('-i', '-c', String(inspector));
    await waitFor('the inspector window to go', () => !windowsOf(app.run.pid).includes(inspector));
  });

  test('Ctrl+P opens the print dialog', async () => {
    xdotool('windowactivate', '--sync', app.id);
    app.click(600, 400);
    const count = windowsOf(app.run.pid).length;
    key('ctrl+p');
    const dialog = await waitFor('the print dialog', () => windowsOf(app.run.pid).find((id) =>
      id !== app.id && /Print|打印/.test(windowTitle(id) ?? '')), 20000);
    screenshot(join(artifacts, 'print-dialog.png'));
    key('Escape');
    await waitFor('the dialog to close', () => !windowsOf(app.run.pid).includes(dialog));
    assert.equal(windowsOf(app.run.pid).length, count);
  });
});

describe('the zoom of a site across restarts', () => {
  test('a zoomed site opens zoomed after a restart; the file is plain JSON', async () => {
    const profile = makeProfile();
    const site = await startTestSite({ root: pages });
    saveSettings(profile, site.url('/browse.html'));
    const width = (id) => Number(windowTitle(id)?.split(' ')[2]);
    let run = launch(profile);
    try {
      let id = await waitFor('the shell window', () => shellWindow(run.pid), 60000);
      await waitFor('the page', () => width(id) === CLIENT_WIDTH, 60000);
      key('ctrl+plus');
      key('ctrl+plus');
      await waitFor('125 %', () => width(id) === Math.round(CLIENT_WIDTH / 1.25));
      await stop(run);
      const file = join(profile.data, 'app.ferrow.desktop', 'zoom.json');
      assert.deepEqual(JSON.parse(readFileSync(file, 'utf8')), { [new URL(site.url('/')).origin]: 1.25 });

      run = launch(profile);
      id = await waitFor('the shell window again', () => shellWindow(run.pid), 60000);
      await waitFor('125 % after the restart', () => width(id) === Math.round(CLIENT_WIDTH / 1.25), 60000);
    } finally {
      await stop(run);
      await site.close();
      profile.remove();
    }
  });

  test('a corrupt zoom file: 100 %, a line on the error stream, the file kept', async () => {
    const profile = makeProfile();
    const site = await startTestSite({ root: pages });
    saveSettings(profile, site.url('/browse.html'));
    const folder = join(profile.data, 'app.ferrow.desktop');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'zoom.json'), '{"http://127.0.0.1": 2');
    const run = launch(profile);
    try {
      const id = await waitFor('the shell window', () => shellWindow(run.pid));
      await waitFor('the page at 100 %', () => Number(windowTitle(id)?.split(' ')[2]) === CLIENT_WIDTH);
      await waitFor('the report', () => run.stderr().includes('zoom.json'));
      assert.equal(readFileSync(join(folder, 'zoom.json'), 'utf8'), '{"http://127.0.0.1": 2');
    } finally {
      await stop(run);
      await site.close();
      profile.remove();
    }
  });
});

describe('a page that handles a key itself keeps it', () => {
  test('Ctrl+F in a page that cancels it reaches only the page', async () => {
    const app = await showSite('/editor.html');
    try {
      await waitFor('the page', () => app.title() === 'editor 0', 60000);
      const region = findBarRegion(app);
      key('ctrl+f');
      await waitFor('the page\'s own find', () => app.title() === 'editor 1');
      // Time for a find bar to open, were the key let through.
      await sleep(600);
      const after = screenshot(join(artifacts, 'editor-after.png'));
      assert.equal(pixelsIn(after, region, accent.light, 'editor-after-bar.png', 8), 0, 'no find bar');
      // F5 the page does not cancel still reloads.
      key('F5');
      await waitFor('the reload', () => app.site.requests.filter((r) => r.path === '/editor.html').length === 2);
    } finally {
      await app.close();
    }
  });
});

describe('the find bar in the dark theme', () => {
  test('the bar and its field follow a dark site', async () => {
    const app = await showSite('/theme-dark.html');
    try {
      await waitFor('the changed title', () => app.title() === 'Dark site, later', 60000);
      const { x, y } = app.client();
      await waitForShot('the bar dark', join(artifacts, 'find-dark-before.png'),
        (shot) => near(pixel(shot, x + 500, y + 20), DARK_BAR));
      key('ctrl+f');
      await waitForFindBar(app, { open: true, theme: 'dark', name: 'find-dark-open' });
      xdotool('type', '--delay', '60', 'dark');
      const shot = await waitForFindBar(app, { open: true, theme: 'dark', name: 'find-bar-dark' });
      assert.ok(pixelsIn(shot, findBarRegion(app), accent.dark, 'find-bar-dark-field.png', 8) > 300,
        'the field, ringed in the dark accent');
    } finally {
      await app.close();
    }
  });
});

describe('spell checking', () => {
  test('a misspelled word in a text field gets the engine\'s marking', async () => {
    const app = await showSite('/spelling.html');
    try {
      await waitFor('the page', () => app.title() === 'spelling', 60000);
      // The field, white on the white page: its left border shows it drawn.
      await app.waitForDrawn(20, 80, (colour) => !near(colour, [255, 255, 255], 30), 'the field drawn');
      app.click(300, 80);
      const { x, y } = app.client();
      const field = { x: x + 20, y: y + BAR + 20, width: 620, height: 140 };
      xdotool('type', '--delay', '40', 'hello world ');
      // Time for the checker to have marked these words, were it wrong.
      await sleep(1500);
      const good = screenshot(join(artifacts, 'spelling-good.png'));
      const red = [0xff, 0x00, 0x00];
      const markedBefore = pixelsIn(good, field, red, 'spelling-good-field.png', 30);
      xdotool('type', '--delay', '40', 'wrold speling ');
      const bad = await waitForShot('the misspellings marked', join(artifacts, 'spelling-marked.png'),
        (shot) => pixelsIn(shot, field, red, 'spelling-marked-field.png', 30) > markedBefore + 10);
      const markedAfter = pixelsIn(bad, field, red, 'spelling-marked-field.png', 30);
      assert.ok(markedAfter > markedBefore + 10, `misspellings marked (${markedBefore} → ${markedAfter} red pixels)`);
    } finally {
      await app.close();
    }
  });
});

describe('encrypted media', () => {
  // Debian's WebKitGTK is built without Widevine; whether it offers
  // ClearKey (or the API at all) is printed for the README.
  test('the page learns which key systems there are; Widevine is not among them', async () => {
    const app = await showSite('/media-keys.html');
    try {
      const verdict = await waitFor('the verdict', () => app.title()?.startsWith('media-keys ') && app.title(), 20000);
      screenshot(join(artifacts, 'media-keys.png'));
      assert.match(verdict, /widevine=(no|none)/);
      // Recorded for the README: what this engine offers.
      console.log(`# ${verdict}`);
    } finally {
      await app.close();
    }
  });
});

describe('full screen by the user, and the browser keys after a click on the bar', () => {
  const MAX_BUTTON = 66;

  test('F11 makes the site full screen without the bar, and F11 gives both back', async () => {
    const app = await showSite('/full-screen.html');
    try {
      await waitFor('the page', () => app.title() === 'Slides', 60000);
      await app.waitForDrawn(500, 300, [200, 30, 30], 'the slides drawn');
      const before = geometry(app.id);
      app.click(500, 300); // the keyboard into the page, past its button
      key('F11');
      await waitFor('full screen', () => /FULLSCREEN/.test(wmState(app.id)));
      const screen = screenSize();
      await waitFor('the bar gone', () => {
        const shot = screenshot(join(artifacts, 'user-full-screen.png'));
        return near(pixel(shot, screen.width / 2, 5), [200, 30, 30], 12) &&
          near(pixel(shot, screen.width - 5, screen.height - 5), [200, 30, 30], 12);
      });
      key('F11');
      await waitFor('full screen left', () => !/FULLSCREEN/.test(wmState(app.id)));
      await waitFor('the size back', () => {
        const g = geometry(app.id);
        return g.width === before.width && g.height === before.height;
      });
      const { x, y } = app.client();
      await waitFor('the bar back', () => {
        const shot = screenshot(join(artifacts, 'user-after-full-screen.png'));
        return !near(pixel(shot, x + 400, y + 20), [200, 30, 30], 30);
      });
    } finally {
      await app.close();
    }
  });

  test('after the maximise button, F5 reloads and Ctrl+F opens the find bar without a click into the page', async () => {
    const app = await showSite('/browse.html');
    try {
      await waitFor('the page', () => app.title()?.split(' ')[1] === 'start', 60000);
      await waitForBarPage(app);
      const g = geometry(app.id);
      const side = (g.width - CLIENT_WIDTH) / 2;
      xdotool('mousemove', '--sync', String(g.x + g.width - side - MAX_BUTTON), String(g.y + side + 20));
      xdotool('click', '1');
      await waitFor('maximised', () => /MAXIMIZED_HORZ/.test(wmState(app.id)));
      // Maximised, the bar's right end is the screen's.
      const screen = screenSize();
      await waitFor('the maximised size', () => geometry(app.id).width >= screen.width - 2);
      const region = { x: screen.width - 176 - 380, y: 6, width: 380, height: 28 };
      const asked = () => app.site.requests.filter((r) => r.path === '/browse.html').length;
      const before = asked();
      key('F5');
      await waitFor('the reload', () => asked() === before + 1);
      await waitFor('the page again', () => app.title()?.split(' ')[1] === 'start');
      key('ctrl+f');
      await waitForShot('the find bar open', join(artifacts, 'find-after-maximise.png'),
        (shot) => pixelsIn(shot, region, accent.light, 'find-after-maximise-bar.png', 8) > 300);
      xdotool('type', '--delay', '60', 'needle');
      await waitFor('the first match selected', () => app.title()?.split(' ')[3] === 'n1');
    } finally {
      await app.close();
    }
  });
});

// The bar's own page loads only after the site's first page; until then a
// drawn stand-in of the bar shows, with no find bar in it. A Ctrl+F pressed
// then is kept for the bar's page and opens the find bar once it is there.
describe('a key for the bar before the bar\'s page is there', () => {
  test('Ctrl+F as soon as the site has its title opens the find bar', async () => {
    const app = await showSite('/browse.html');
    try {
      await waitFor('the site\'s title', () => app.title()?.startsWith('browse start'), 60000);
      // The keyboard in the site (as a user's click puts it), at once.
      const { x, y } = app.client();
      xdotool('mousemove', '--sync', String(x + 600), String(y + BAR + 300), 'click', '1');
      key('ctrl+f');
      await waitForFindBar(app, { open: true, name: 'find-early' });
    } finally {
      await app.close();
    }
  });
});

describe('keys the program does not take stay with the page', () => {
  // Each step: a chord, then a letter that must land in the tab the page
  // switched to.
  async function switchTabs(path, steps) {
    const app = await showSite(path);
    try {
      await waitFor('the page', () => app.title() === 'tabs 0 [|]', 60000);
      const type = (letter) => xdotool('type', '--delay', '40', letter);
      type('a');
      await waitFor('the first tab to take a letter', () => app.title() === 'tabs 0 [a|]');
      for (const [index, [chord, letter, title]] of steps.entries()) {
        key(chord);
        // As a person would: the next letter once the page has switched.
        await waitFor(`the page to see ${chord}`, () => app.title()?.startsWith(`tabs ${index + 1} `));
        type(letter);
        await waitFor(`${letter} after ${chord}`, () => app.title() === title);
      }
    } finally {
      await app.close();
    }
  }

  test('Ctrl+Tab and Ctrl+PageUp/PageDown the page lets go of: the keyboard stays where the page put it', () =>
    switchTabs('/tabs.html', [
      ['ctrl+Tab', 'b', 'tabs 1 [a|b]'],
      ['ctrl+Prior', 'c', 'tabs 2 [ac|b]'],
      ['ctrl+Next', 'd', 'tabs 3 [ac|bd]'],
    ]));
});

// Web apps that hold the user's work or take the screen, end to end: the
// page's leave question before quitting, and the page's full screen.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  SHELL_TITLE, activeWindow, artifacts, binary, countDark, exitWithin, geometry, near, pixel, screenSize, screenshot, waitFor,
  waitForShot, wmState, wmctrl, xdotool,
} from './desktop.mjs';
import { isMapped } from './keys.mjs';
import { fixtureRoot } from '../support/test-site.mjs';
import { BAR, OVERLAY_TITLE, showSite } from './running-site.mjs';
import {
  CARD_FACES, clickBar, clickDialog, overlay, waitForBarPage, waitForCard, waitForDim,
} from './dialogs.mjs';

// Quits through the close confirmation, as a user does, once the bar's page
// is up.
async function quitFromConfirmation(app) {
  await waitForBarPage(app);
  clickBar(app, 'close');
  const id = await waitFor('the confirmation', () => overlay(app));
  await waitForDim(app, 'confirm-before-leave.png');
  clickDialog(id, 'quit');
}

// Types into the page's note: unsaved work, and the user's gesture the
// engine wants before a page may ask anything.
async function writeNote(app) {
  await waitFor('the page', () => ['Unsaved note', 'Hangs on leave'].includes(app.title()));
  await noteDrawn(app);
  app.click(200, 100);
  xdotool('type', '--delay', '30', 'draft');
  const { x, y } = app.client();
  const text = { x: x + 24, y: y + BAR + 24, width: 200, height: 30 };
  await waitForShot('the draft shown in the note', join(artifacts, 'note-written.png'),
    (shot) => countDark(shot, text) > 60);
}

const exitOf = (app, ms) => exitWithin(app.run, ms);

// The note's field, white on the white page: its left border shows it drawn.
const noteDrawn = (app, what = 'the note drawn') =>
  app.waitForDrawn(20, 100, (colour) => !near(colour, [255, 255, 255], 30), what);

describe('the page\'s leave question before quitting', () => {
  test('取消 (Escape) keeps the program and the text; 离开 quits', async () => {
    const app = await showSite('/unsaved.html');
    try {
      await writeNote(app);
      await quitFromConfirmation(app);
      await waitForDim(app, 'leave-dialog-light.png');
      assert.equal(await exitOf(app, 1500), 'still running', 'the page kept the program');
      xdotool('key', 'Escape');
      await waitFor('the dialog gone', () => overlay(app) === null ||
        !xdotool('search', '--onlyvisible', '--name', OVERLAY_TITLE).trim());
      assert.equal(await exitOf(app, 1000), 'still running');
      // Asked again, 离开 (Tab from 取消, which has the focus) lets it go.
      await quitFromConfirmation(app);
      const id = await waitFor('the leave question', () => overlay(app));
      await waitForDim(app, 'leave-dialog-light.png');
      await waitFor('the leave question in front', () => activeWindow() === Number(id));
      xdotool('key', 'Tab');
      xdotool('key', 'Return');
      assert.equal(await exitOf(app, 10000), 0);
    } finally {
      await app.close();
    }
  });

  test('the dialog follows the desktop\'s dark theme', async () => {
    const app = await showSite('/unsaved.html', { env: { GTK_THEME: 'Adwaita:dark' } });
    try {
      await writeNote(app);
      await quitFromConfirmation(app);
      const { x, y } = app.client();
      // The card's dark face in the middle of the window.
      let shot = null;
      await waitFor('the dark dialog', () => {
        shot = screenshot(join(artifacts, 'leave-dialog-dark.png'));
        const [r, g, b] = pixel(shot, x + 520 - 150, y + BAR + 300);
        return r < 60 && g < 60 && b < 60;
      });
      xdotool('key', 'Escape');
      assert.equal(await exitOf(app, 1500), 'still running');
    } finally {
      await app.close();
    }
  });

  test('a page that hangs in its leave handler still lets the program quit', async () => {
    const app = await showSite('/hangs-on-leave.html');
    try {
      await writeNote(app);
      const started = Date.now();
      await quitFromConfirmation(app);
      assert.equal(await exitOf(app, 15000), 0);
      assert.ok(Date.now() - started < 12000, `quit after ${Date.now() - started} ms`);
    } finally {
      await app.close();
    }
  });

  test('the session ending does not wait for the page', async () => {
    const app = await showSite('/unsaved.html');
    try {
      await writeNote(app);
      app.run.child.kill('SIGTERM');
      assert.equal(await exitOf(app, 5000), 0);
    } finally {
      await app.close();
    }
  });
});

describe('the page\'s full screen', () => {
  test('the site takes the whole screen without the bar; Escape gives both back', async () => {
    const app = await showSite('/full-screen.html');
    try {
      await waitFor('the page', () => app.title() === 'Slides');
      await app.waitForDrawn(1000, 20, [200, 30, 30], 'the slide drawn');
      const before = geometry(app.id);
      app.click(100, 50);
      await waitFor('full screen', () => /FULLSCREEN/.test(wmState(app.id)));
      await waitFor('the page told', () => app.title() === 'Slides full screen');
      const screen = screenSize();
      let shot = null;
      // The page's red reaches the screen's top edge: no bar over it.
      await waitFor('the bar gone', () => {
        shot = screenshot(join(artifacts, 'site-full-screen.png'));
        return near(pixel(shot, screen.width / 2, 5), [200, 30, 30], 12) &&
          near(pixel(shot, screen.width / 2, screen.height - 5), [200, 30, 30], 12);
      });
      xdotool('key', 'Escape');
      await waitFor('full screen left', () => !/FULLSCREEN/.test(wmState(app.id)));
      await waitFor('the page told', () => app.title() === 'Slides');
      await waitFor('the size back', () => {
        const g = geometry(app.id);
        return g.width === before.width && g.height === before.height;
      });
      const { x, y } = app.client();
      await waitFor('the bar back', () => {
        shot = screenshot(join(artifacts, 'site-after-full-screen.png'));
        return !near(pixel(shot, x + 400, y + 20), [200, 30, 30], 30) &&
          near(pixel(shot, x + 400, y + BAR + 200), [200, 30, 30], 12);
      });
    } finally {
      await app.close();
    }
  });
});

// Full screen, then the window hidden to the tray and woken: it comes back
// as it was before full screen, its bar shown, and full screen works again
// with one press or click.
describe('the page\'s full screen, hidden and woken', () => {
  const RED = [200, 30, 30];
  const send = (app, verb) => {
    const run = spawnSync(binary, [verb], { env: app.profile.env, encoding: 'utf8', timeout: 15000 });
    assert.equal(run.status, 0, `${verb}: ${run.stderr}`);
  };
  const fullScreen = (app) => /FULLSCREEN/.test(wmState(app.id));
  // The client area's top left: inside GTK's border, none when maximised.
  const clientOf = (app) => (/MAXIMIZED/.test(wmState(app.id)) ? geometry(app.id) : app.client());
  // The site alone on the screen: its red at the screen's top edge.
  const waitForSiteAlone = (app, name) => waitForShot('the site alone on the screen', join(artifacts, name),
    (shot) => near(pixel(shot, screenSize().width / 2, 5), RED, 12));
  // The bar over the site again, in the window's client area.
  const waitForBar = (app, name) => waitForShot('the bar back over the site', join(artifacts, name), (shot) => {
    const { x, y } = clientOf(app);
    return !near(pixel(shot, x + 400, y + 20), RED, 30) && near(pixel(shot, x + 400, y + BAR + 200), RED, 12);
  });
  const hiddenAndWoken = async (app, hide) => {
    await hide();
    await waitFor('the window hidden', () => !isMapped(app.id));
    send(app, '--show');
    await waitFor('the window shown', () => isMapped(app.id));
  };

  test('the page\'s full screen, hidden by --toggle: back at its size with the bar; the page can ask again', async () => {
    const app = await showSite('/full-screen.html');
    try {
      await waitFor('the page', () => app.title() === 'Slides');
      await app.waitForDrawn(1000, 20, RED, 'the slide drawn');
      const before = geometry(app.id);
      app.click(100, 50);
      await waitFor('full screen', () => fullScreen(app));
      await waitFor('the page told', () => app.title() === 'Slides full screen');
      await hiddenAndWoken(app, () => send(app, '--toggle'));
      await waitFor('out of full screen', () => !fullScreen(app));
      await waitFor('the page told it left', () => app.title() === 'Slides');
      await waitFor('the size from before', () => {
        const g = geometry(app.id);
        return g.width === before.width && g.height === before.height;
      });
      await waitForBar(app, 'full-screen-woken.png');
      // The page and the window agree: its button takes it full screen
      // again, and Escape brings it back. (Another point of the button:
      // xdotool's synchronous move waits long for a pointer already there.)
      app.click(120, 60);
      await waitFor('full screen again', () => fullScreen(app));
      await waitFor('the page told again', () => app.title() === 'Slides full screen');
      await waitForSiteAlone(app, 'full-screen-again.png');
      xdotool('key', 'Escape');
      await waitFor('full screen left by Escape', () => !fullScreen(app) && app.title() === 'Slides');
      await waitForBar(app, 'full-screen-escaped.png');
    } finally {
      await app.close();
    }
  });

  test('F11 on a maximised window, hidden from the close confirmation: back maximised with the bar; one F11 again', async () => {
    const app = await showSite('/full-screen.html');
    try {
      await waitFor('the page', () => app.title() === 'Slides');
      await app.waitForDrawn(1000, 20, RED, 'the slide drawn');
      wmctrl('-i', '-r', app.id, '-b', 'add,maximized_vert,maximized_horz');
      await waitFor('maximised', () => /MAXIMIZED_HORZ/.test(wmState(app.id)));
      xdotool('key', 'F11');
      await waitFor('full screen', () => fullScreen(app));
      await waitForSiteAlone(app, 'f11-full-screen.png');
      await hiddenAndWoken(app, async () => {
        xdotool('key', '--clearmodifiers', 'alt+F4');
        const id = await waitFor('the confirmation', () => overlay(app));
        await waitForCard(id, 'full-screen-confirm.png');
        clickDialog(id, 'tray');
      });
      await waitFor('maximised, not full screen', () => !fullScreen(app) && /MAXIMIZED_HORZ/.test(wmState(app.id)));
      await waitForBar(app, 'f11-woken.png');
      xdotool('key', 'F11');
      await waitFor('full screen at the first F11', () => fullScreen(app));
      await waitForSiteAlone(app, 'f11-again.png');
      xdotool('key', 'F11');
      await waitFor('maximised again', () => !fullScreen(app) && /MAXIMIZED_HORZ/.test(wmState(app.id)));
      await waitForBar(app, 'f11-left.png');
    } finally {
      await app.close();
    }
  });
});

// The budget app of the link script's tests, served from their fixture.
describe('the site\'s own links, kept in the window by choice', () => {
  // Rows of the app page's links, in page coordinates.
  const REPORTS = [100, 60];
  // The sidebar's links, dark text on white, are on the screen.
  const sidebarDrawn = (app) => {
    const { x, y } = app.client();
    return waitForShot('the sidebar drawn', join(artifacts, 'sidebar.png'),
      (shot) => countDark(shot, { x, y: y + BAR + 40, width: 300, height: 40 }) > 30);
  };
  const PLAIN = [100, 140];
  const CROSS = [100, 180];
  const BLANK = [100, 220];

  test('the app routes its sidebar; a plain page loads; another site leaves', async () => {
    const app = await showSite('/app.html', { root: fixtureRoot, settings: { keep_site_links: true } });
    try {
      await waitFor('the page', () => app.title() === 'Budget app');
      await sidebarDrawn(app);
      app.click(...REPORTS);
      await waitFor('the app routed', () => app.title() === 'Budget app: reports');
      app.click(...CROSS);
      await app.defaultBrowser.waitForOpened(1);
      assert.deepEqual(app.defaultBrowser.opened().map((o) => new URL(o).host),
        [new URL(app.site.crossUrl('/')).host], 'only the other site went to the browser');
      app.click(...PLAIN);
      await waitFor('the plain page in the window', () => app.title() === 'Landing');
      assert.equal(app.defaultBrowser.opened().length, 1);
      assert.equal(app.site.requests.filter((r) => r.path === '/app.html').length, 1,
        'the sidebar never loaded a page');
    } finally {
      await app.close();
    }
  });

  test('a link of the site that would open a new window loads in the window', async () => {
    const app = await showSite('/app.html', { root: fixtureRoot, settings: { keep_site_links: true } });
    try {
      await waitFor('the page', () => app.title() === 'Budget app');
      await sidebarDrawn(app);
      app.click(...BLANK);
      await waitFor('the linked page in the window', () => app.title() === 'Landing');
      assert.equal(app.site.requests.filter((r) => r.path === '/landing.html').length, 1);
      assert.deepEqual(app.defaultBrowser.opened(), []);
    } finally {
      await app.close();
    }
  });

  test('off, as before: the sidebar goes to the browser', async () => {
    const app = await showSite('/app.html', { root: fixtureRoot });
    try {
      await waitFor('the page', () => app.title() === 'Budget app');
      await sidebarDrawn(app);
      app.click(...REPORTS);
      await app.defaultBrowser.waitForOpened(1);
      assert.match(app.defaultBrowser.opened()[0], /view=reports/);
    } finally {
      await app.close();
    }
  });
});

describe('the site\'s own dialogs', () => {
  // The fixture's buttons, in page coordinates.
  const ALERT = [120, 45];
  const CONFIRM = [120, 105];
  const PROMPT = [120, 165];
  const NAG = [120, 225];
  const HOSTILE = [120, 285];
  const MAX_BUTTON = 66;

  // The buttons' labels, dark on the page (a view not yet painted is one
  // flat colour).
  const buttonsDrawn = (app) => {
    const { x, y } = app.client();
    const region = { x: x + 20, y: y + BAR + 20, width: 220, height: 290 };
    return waitForShot('the page\'s buttons drawn', join(artifacts, 'site-dialogs-page.png'), (shot) => {
      const dark = countDark(shot, region);
      return dark > 50 && dark < (region.width * region.height) / 2;
    });
  };

  async function openDialogs(env = {}) {
    const app = await showSite('/site-dialogs.html', { env });
    await waitFor('the page', () => app.title() === 'Dialogs');
    await buttonsDrawn(app);
    return app;
  }

  // The dialog's card on the screen, with the keyboard. The overlay is
  // asked afresh: one may go as the next comes.
  const dialogReady = (app, shot = 'site-dialog.png') => waitForCard(() => overlay(app), shot);

  // Clicks a button of the page and waits for the dialog it opens. The
  // overlay of the last one stays a moment for a next one and takes the
  // clicks meant for the page until it goes.
  async function ask(app, button, shot = 'site-dialog.png') {
    await waitFor('the last dialog\'s overlay gone', () => overlay(app) === null);
    app.click(...button);
    return dialogReady(app, shot);
  }

  // Each round of the nagging page's loop tells the site first.
  const round = (app, n) => waitFor(`round ${n}`, () =>
    app.site.requests.filter((r) => r.path === '/round').length === n);

  const answered = (app, title) => waitFor(`the page told "${title}"`, () => app.title() === title);

  test('confirm, prompt and alert answer the page as a browser would', async () => {
    const app = await openDialogs();
    try {
      const shot = await ask(app, CONFIRM, 'site-confirm-light.png');
      // The dialog covers the site; the bar stays as it was, in reach.
      const { x, y } = app.client();
      const bar = pixel(shot, x + 400, y + 20);
      assert.ok(bar.every((channel) => channel > 200), `the bar is not dimmed: ${bar}`);
      xdotool('key', 'Escape');
      await answered(app, 'confirm false');
      await ask(app, CONFIRM);
      xdotool('key', 'Return');
      await answered(app, 'confirm true');

      await ask(app, PROMPT);
      xdotool('type', '--delay', '30', 'Groceries');
      xdotool('key', 'Return');
      await answered(app, 'prompt "Groceries"');
      await ask(app, PROMPT);
      xdotool('key', 'Escape');
      await answered(app, 'prompt null');

      await ask(app, ALERT);
      xdotool('key', 'Return');
      await answered(app, 'alert closed');
    } finally {
      await app.close();
    }
  });

  test('the dialog follows the desktop\'s dark theme', async () => {
    const app = await openDialogs({ GTK_THEME: 'Adwaita:dark' });
    try {
      app.click(...CONFIRM);
      const { x, y } = app.client();
      await waitFor('the dark card', () => {
        const shot = screenshot(join(artifacts, 'site-confirm-dark.png'));
        const [r, g, b] = pixel(shot, x + 700, y + BAR + 330);
        return r < 60 && g < 60 && b < 60;
      });
      await waitFor('the dialog in front', () => activeWindow() === Number(overlay(app)));
      xdotool('key', 'Escape');
      await answered(app, 'confirm false');
    } finally {
      await app.close();
    }
  });

  test('a page that nags: Escape, the bar and the stop check all work', async () => {
    const app = await openDialogs();
    try {
      await ask(app, NAG);
      await round(app, 1);
      xdotool('key', 'Escape');
      await round(app, 2);
      await dialogReady(app, 'site-dialog-stop.png');
      // The bar's maximise button works under a nagging page, and the
      // keyboard stays with the dialog.
      const g = geometry(app.id);
      const side = (g.width - 1040) / 2;
      const maxButton = () => {
        const now = geometry(app.id);
        const edge = /MAXIMIZED/.test(wmState(app.id)) ? 0 : side;
        xdotool('mousemove', '--sync', String(now.x + now.width - edge - MAX_BUTTON), String(now.y + edge + 20));
        xdotool('click', '1');
      };
      maxButton();
      await waitFor('maximised', () => /MAXIMIZED_HORZ/.test(wmState(app.id)));
      await dialogReady(app, 'site-dialog-maximised.png');
      xdotool('key', 'Escape');
      await round(app, 3);
      await dialogReady(app);
      // 不再显示此页面的对话框, from the keyboard: the check sits before 确定.
      xdotool('key', 'shift+Tab');
      xdotool('key', 'space');
      xdotool('key', 'Return');
      await answered(app, 'loop done');
      await waitFor('the dialog gone', () => overlay(app) === null ||
        !xdotool('search', '--onlyvisible', '--name', OVERLAY_TITLE).trim());
      maxButton();
      await waitFor('restored', () => !/MAXIMIZED_HORZ/.test(wmState(app.id)));
      await waitFor('the window in front', () => activeWindow() === Number(app.id));
      // A reload gives the page its dialogs back.
      xdotool('key', 'F5');
      await answered(app, 'Dialogs');
      await buttonsDrawn(app);
      await ask(app, ALERT);
      xdotool('key', 'Return');
      await answered(app, 'alert closed');
    } finally {
      await app.close();
    }
  });

  test('markup, a right-to-left override and a megabyte stay plain and bounded', async () => {
    const app = await openDialogs();
    try {
      await ask(app, HOSTILE, 'site-dialog-hostile.png');
      xdotool('key', 'Return');
      await answered(app, 'hostile 65536');
      await ask(app, HOSTILE);
      xdotool('key', 'Escape');
      await answered(app, 'hostile null');
    } finally {
      await app.close();
    }
  });

  test('quitting while the page nags still quits', async () => {
    const app = await openDialogs();
    try {
      await ask(app, NAG);
      await round(app, 1);
      // The close button works on the drawn bar too: no wait for the bar's
      // page.
      clickBar(app, 'close');
      // The confirmation takes the alert's place: the page hears 取消 and
      // asks its next round, which waits behind the confirmation.
      await round(app, 2);
      await waitForCard(() => overlay(app), 'confirm-over-nagging-page.png');
      // The confirmation dims the whole window, and the still picture
      // beneath it holds the bar where it was: its background dimmed, its
      // title dark (a picture of the site alone, stretched over the window,
      // put the page's buttons there).
      const { x, y } = app.client();
      await waitForShot('the bar dimmed beneath the confirmation', join(artifacts, 'confirm-over-nagging-page.png'),
        (shot) => pixel(shot, x + 400, y + 20).every((channel) => channel < 200) &&
          countDark(shot, { x: x + 40, y: y + 8, width: 60, height: 24 }) > 20);
      clickDialog(overlay(app), 'quit');
      assert.equal(await exitOf(app, 10000), 0);
    } finally {
      await app.close();
    }
  });
});

describe('the page\'s leave question before a reload, a history step or a new address', () => {
  const NEXT_LINK = [60, 262];
  const dialogGone = (app) => overlay(app) === null ||
    !xdotool('search', '--onlyvisible', '--name', OVERLAY_TITLE).trim();
  const loads = (app) => app.site.requests.filter((r) => r.path === '/notes.html').length;

  async function openNotes() {
    const app = await showSite('/notes.html', { settings: { keep_site_links: true } });
    await waitFor('the page', () => app.title() === 'Note 1');
    await noteDrawn(app);
    return app;
  }

  async function write(app) {
    app.click(200, 100);
    xdotool('type', '--delay', '30', 'draft');
    const { x, y } = app.client();
    const text = { x: x + 24, y: y + BAR + 24, width: 200, height: 30 };
    await waitForShot('the draft shown in the note', join(artifacts, 'note-written.png'),
      (shot) => countDark(shot, text) > 60);
  }

  // Answers the leave dialog: 取消 (Escape) or 离开 (Tab from 取消, Return).
  async function answerLeave(app, leave) {
    await waitForCard(() => overlay(app), 'leave-dialog-light.png');
    if (leave) {
      xdotool('key', 'Tab');
      xdotool('key', 'Return');
    } else {
      xdotool('key', 'Escape');
    }
    await waitFor('the dialog gone', () => dialogGone(app));
  }

  // Saves the settings form and answers the page's question, which comes
  // once the form has gone: until then the form's card, which reaches far
  // above the middle where the question's does not, would pass for it.
  async function saveAndAnswerLeave(app, leave) {
    xdotool('key', 'Return');
    await waitForShot('the settings form gone', join(artifacts, 'settings-gone.png'), (shot) => {
      const id = overlay(app);
      if (!id) return true;
      const o = geometry(id);
      const high = pixel(shot, o.x + o.width / 2 - 210, o.y + o.height / 2 - 200);
      return !CARD_FACES.some((face) => near(high, face));
    });
    await answerLeave(app, leave);
  }

  for (const [name, key] of [['F5', 'F5'], ['Ctrl+R', 'ctrl+r']]) {
    test(`${name}: 取消 keeps the page, 离开 reloads it`, async () => {
      const app = await openNotes();
      try {
        await write(app);
        const before = loads(app);
        xdotool('key', key);
        await answerLeave(app, false);
        // Time for a reload that should not come.
        await sleep(1000);
        assert.equal(loads(app), before, 'not reloaded');
        app.click(200, 100);
        xdotool('key', key);
        await answerLeave(app, true);
        await waitFor('reloaded', () => loads(app) === before + 1);
      } finally {
        await app.close();
      }
    });
  }

  test('Alt+Left and Alt+Right ask before leaving the note', async () => {
    const app = await openNotes();
    try {
      app.click(...NEXT_LINK);
      await waitFor('the next note', () => app.title() === 'Note 2');
      await noteDrawn(app, 'the next note drawn');
      await write(app);
      xdotool('key', 'alt+Left');
      await answerLeave(app, false);
      // Time for a step back that should not come.
      await sleep(1000);
      assert.equal(app.title(), 'Note 2');
      app.click(200, 100);
      xdotool('key', 'alt+Left');
      await answerLeave(app, true);
      await waitFor('back', () => app.title() === 'Note 1');
      await noteDrawn(app, 'the first note drawn');
      await write(app);
      xdotool('key', 'alt+Right');
      await answerLeave(app, true);
      await waitFor('forward', () => app.title() === 'Note 2');
    } finally {
      await app.close();
    }
  });

  test('a save with a new address: the settings are kept, the page stays until 离开', async () => {
    const app = await openNotes();
    try {
      await write(app);
      const newAddress = app.site.url('/landing.html');
      for (const leave of [false, true]) {
        clickBar(app, 'settings');
        // The form's card drawn has its address field focused.
        await waitForCard(() => overlay(app), 'settings-over-note.png');
        xdotool('key', 'ctrl+a');
        xdotool('type', '--delay', '10', leave ? newAddress : app.site.url('/landing.html?again'));
        await saveAndAnswerLeave(app, leave);
        const stored = JSON.parse(readFileSync(join(app.profile.settingsFolder, 'settings.json'), 'utf8'));
        assert.match(stored.url, /landing\.html/, 'the settings are saved either way');
        if (!leave) {
          // Time for a load of the new address that should not come.
          await sleep(1000);
          assert.equal(app.title(), 'Note 1', '取消 keeps the page and its text');
        } else {
          await waitFor('the new address', () => app.title() === 'Landing');
        }
      }
    } finally {
      await app.close();
    }
  });

  test('a save that clears the address: the page asks first; 离开 gives the window to the form', async () => {
    const app = await openNotes();
    try {
      await write(app);
      for (const leave of [false, true]) {
        clickBar(app, 'settings');
        await waitForCard(() => overlay(app), 'settings-clear-over-note.png');
        xdotool('key', 'ctrl+a');
        xdotool('key', 'BackSpace');
        await saveAndAnswerLeave(app, leave);
        const stored = JSON.parse(readFileSync(join(app.profile.settingsFolder, 'settings.json'), 'utf8'));
        assert.equal(stored.url ?? '', '', 'the settings are saved either way');
        if (!leave) {
          // Time for the site to be dropped, were it let.
          await sleep(1000);
          assert.equal(app.title(), 'Note 1', '取消 keeps the page and its text');
        } else {
          await waitFor('the program\'s own title again', () => app.title() === SHELL_TITLE);
        }
      }
    } finally {
      await app.close();
    }
  });
});

// The global shortcut, end to end: the real program on the virtual desktop,
// keys pressed with xdotool as a user would press them.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  SHELL_TITLE, activeWindow, artifacts, countColour, geometry, makeProfile, property, screenshot, startShell, waitFor,
  waitForFirstRunForm, waitForWindowDrawn, windowsNamed, wmState, xdotool,
} from './desktop.mjs';
import { hold, holdChord, isMapped, tap, watchWindow } from './keys.mjs';

function writeSettings(profile, record) {
  mkdirSync(profile.settingsFolder, { recursive: true });
  writeFileSync(join(profile.settingsFolder, 'settings.json'), JSON.stringify({ url: '', ...record }));
}

const inFront = (id) => waitFor('the shell window in front', () => activeWindow() === Number(id));
const hidden = (id) => waitFor('the window hidden', () => !isMapped(id), 3000, 20);
const shownInFront = (id) =>
  waitFor('the window back in front', () => isMapped(id) && activeWindow() === Number(id), 3000, 20);

// A program with `record` as its settings, a watch on its window, and the
// program's end afterwards.
function withProgram(record, body) {
  return async () => {
    const profile = makeProfile();
    if (record) writeSettings(profile, record);
    const shell = await startShell({ profile });
    let watch;
    try {
      await inFront(shell.id);
      await waitForFirstRunForm(shell.id, 'shortcut-page.png');
      watch = await watchWindow(shell.id);
      await body({ ...shell, watch });
      assert.equal(shell.run.child.exitCode, null, 'still running');
    } finally {
      await watch?.stop();
      await shell.close();
    }
  };
}

describe('the default shortcut Ctrl+Alt+G', () => {
  test('hides the window in front and brings it back where it was', withProgram(null, async ({ id, watch }) => {
    const before = geometry(id);
    tap('ctrl+alt+g');
    await hidden(id);
    assert.equal(windowsNamed(SHELL_TITLE).length, 0, 'nothing of it left on screen');
    tap('ctrl+alt+g');
    await shownInFront(id);
    assert.deepEqual(geometry(id), before);
    assert.equal(await watch.count('unmap'), 1);
  }));

  test('restores a minimised window instead of hiding it', withProgram(null, async ({ id }) => {
    xdotool('windowminimize', '--sync', id);
    await waitFor('minimised', () => /HIDDEN/.test(wmState(id)));
    tap('ctrl+alt+g');
    await waitFor('restored and in front', () => !/HIDDEN/.test(wmState(id)) && activeWindow() === Number(id));
  }));

  // The server repeats a held key every 40 ms after 660 ms (the grab sees
  // it: tests/platform/x11_keyboard_test.cpp).
  test('held down, it toggles once however long the key repeats', withProgram(null, async ({ id, watch }) => {
    await hold(['ctrl+alt+g'], 1500);
    // Time for a late toggle to show, were the repeats let through.
    await sleep(300);
    assert.equal(await watch.count('unmap'), 1);
    assert.equal(await watch.count('map'), 0);
    assert.equal(isMapped(id), false);
    tap('ctrl+alt+g');
    await shownInFront(id);
  }));

  test('works with Caps Lock and Num Lock on', withProgram(null, async ({ id }) => {
    try {
      tap('Caps_Lock');
      tap('ctrl+alt+g');
      await hidden(id);
      tap('Num_Lock');
      tap('ctrl+alt+g');
      await shownInFront(id);
    } finally {
      xdotool('key', 'Num_Lock');
      xdotool('key', 'Caps_Lock');
    }
  }));
});

// The combination names letters; the grab sits on keys. xdotool presses a
// letter on whichever key types it in the layout of the moment.
describe('a switch of the keyboard layout', () => {
  const layout = (...args) => execFileSync('setxkbmap', args, { stdio: 'ignore' });

  test('Ctrl+Alt+G follows G to its key in Dvorak and back', withProgram(null, async ({ id, watch }) => {
    try {
      layout('-layout', 'us', '-variant', 'dvorak');
      // The program hears of the new layout and grabs again; nothing outside
      // shows when that is done.
      await sleep(500);
      // The key that typed G before types I now: not the combination.
      tap('ctrl+alt+i');
      // Time for the window to go, were the old key still the combination.
      await sleep(400);
      assert.equal(isMapped(id), true, 'the old key no longer toggles');
      tap('ctrl+alt+g');
      await hidden(id);
      tap('ctrl+alt+g');
      await shownInFront(id);
      layout('-layout', 'us');
      // As above: the grab follows the layout, unseen from outside.
      await sleep(500);
      tap('ctrl+alt+g');
      await hidden(id);
      tap('ctrl+alt+g');
      await shownInFront(id);
      assert.equal(await watch.count('unmap'), 2);
    } finally {
      layout('-layout', 'us');
    }
  }));
});

describe('combinations watched by sampling the keys', () => {
  const press = (keys) => hold(keys, 150);

  test('modifiers only: Ctrl+Alt fires once per press', withProgram({ shortcut: 'Ctrl+Alt', keys: [17, 18] },
    async ({ id, watch }) => {
      await press(['ctrl+alt']);
      await hidden(id);
      await press(['ctrl+alt']);
      await shownInFront(id);
      await hold(['ctrl+alt'], 1200); // held: one toggle
      await hidden(id);
      // Time for a second toggle to show, were the held chord to repeat.
      await sleep(300);
      assert.equal(await watch.count('unmap'), 2);
      assert.equal(await watch.count('map'), 1);
      // Ctrl+Alt+G contains Ctrl+Alt: it toggles as well, once.
      await press(['ctrl+alt+g']);
      await shownInFront(id);
    }));

  test('two main keys: Ctrl+A+B fires once per press, not for a part of it',
    withProgram({ shortcut: 'Ctrl+A+B', keys: [17, 65, 66] }, async ({ id, watch }) => {
      await press(['ctrl+a']);
      // Time for the window to go, were a part of the chord enough.
      await sleep(200);
      assert.equal(await watch.count('unmap'), 0, 'Ctrl+A alone is not the combination');
      await press(['ctrl+a+b']);
      await hidden(id);
      await press(['ctrl+a+b']);
      await shownInFront(id);
      // Time for a stray extra toggle to show, were there one.
      await sleep(200);
      assert.equal(await watch.count('unmap'), 1);
      assert.equal(await watch.count('map'), 1);
    }));
});

describe('a combination another program holds', () => {
  let other;
  before(async () => {
    other = await holdChord('ctrl+alt+g');
  });
  after(async () => {
    await other?.release();
  });

  test('at start: the program runs on and reports it in a box of its own', async () => {
    const shell = await startShell();
    try {
      await waitForFirstRunForm(shell.id, 'shortcut-page.png');
      const [box] = await waitFor('the report box', () => {
        const ids = windowsNamed('青舟', shell.run.pid);
        return ids.length > 0 && ids;
      });
      assert.match(property(box, '_NET_WM_WINDOW_TYPE'), /_NET_WM_WINDOW_TYPE_DIALOG/);
      // Its text is checked against the fake runtime; here it is kept for a look.
      await waitForWindowDrawn('the report box drawn', box, join(artifacts, 'shortcut-report.png'));
      // The box waits for nobody: the shell window keeps working.
      xdotool('windowactivate', '--sync', shell.id);
      await waitFor('the shell window active', () => activeWindow() === Number(shell.id));
      assert.equal(shell.run.child.exitCode, null, 'still running');
      // The other program keeps its combination.
      tap('ctrl+alt+g');
      // Time for the window to go, were the combination ours after all.
      await sleep(400);
      assert.equal(isMapped(shell.id), true);
    } finally {
      await shell.close();
    }
  });

  test('a saved combination that is free still works alongside', withProgram({ shortcut: 'Ctrl+Alt+H', keys: [17, 18, 72] },
    async ({ id, run }) => {
      tap('ctrl+alt+h');
      await hidden(id);
      tap('ctrl+alt+h');
      await shownInFront(id);
      assert.equal(windowsNamed('青舟', run.pid).length, 0, 'no report');
    }));
});

// A Wayland session the desktop does nothing for (no global-shortcut
// portal on the bus, not GNOME): Pelt says that its shortcut works only
// while its window has the focus, on its error stream and in the first-run
// form, and its own grab still serves then.
describe('a Wayland session where the desktop takes no shortcut', () => {
  const NOTE = [0xf6, 0xee, 0xd8]; // the note's background in the light theme

  test('the form and the start-up report say so, and the grab still toggles', async () => {
    const { run, id, close } = await startShell({
      env: { WAYLAND_DISPLAY: 'pelt-e2e-no-such-wayland', XDG_SESSION_TYPE: 'wayland' },
    });
    try {
      await inFront(id);
      await waitFor('the report', () => run.stderr().includes('只在青舟的窗口有焦点时有效'));
      assert.match(run.stderr(), /命令为 \S+ --toggle。/);
      const shot = join(artifacts, 'shortcut-note.png');
      await waitFor('the note in the form', () => countColour(screenshot(shot), NOTE, 1) > 3000);
      tap('ctrl+alt+g');
      await hidden(id);
      tap('ctrl+alt+g');
      await shownInFront(id);
    } finally {
      await close();
    }
  });
});

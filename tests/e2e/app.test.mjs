// The application core, end to end: the real binary on a virtual desktop.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  SHELL_TITLE, activeWindow, artifacts, countColour, geometry, launch, makeProfile, near, pixel, property,
  screenSize, screenshot, startShell, waitFor, waitForColour, windowsNamed, wmState, wmctrl, xdotool,
} from './desktop.mjs';

const PAGE = [0xef, 0xf2, 0xed]; // the shell page's background in the light theme
const STATUS = [0xb4, 0x4d, 0x36]; // the status line's text

describe('a new user starts Pelt', () => {
  let shell;
  before(async () => {
    shell = await startShell();
    await waitForColour('the page painted', join(artifacts, 'first-paint.png'), () => {
      const { x, y, width, height } = geometry(shell.id);
      const border = (width - 1040) / 2;
      return [x + width - border - 4, y + height - border - 4];
    }, PAGE);
  });
  after(() => shell?.close());

  test('one frameless window, 1040 × 700, centred', () => {
    assert.equal(windowsNamed(SHELL_TITLE, shell.run.pid).length, 1);
    assert.match(property(shell.id, '_MOTIF_WM_HINTS'), /= 0x2, 0x0,/, 'no decorations from the window manager');
    const { x, y, width, height } = geometry(shell.id);
    // The client area is 1040 × 700; what lies around it is GTK's resize border.
    const border = (width - 1040) / 2;
    assert.ok(border >= 0 && border <= 12 && height - 700 === width - 1040, `${width}×${height}`);
    const screen = screenSize();
    assert.ok(Math.abs(x + width / 2 - screen.width / 2) <= 2, `centred horizontally (${x})`);
    assert.ok(Math.abs(y + height / 2 - screen.height / 2) <= 2, `centred vertically (${y})`);
  });

  test('the shell page fills the window', () => {
    const shot = screenshot(join(artifacts, 'first-start.png'));
    const { x, y, width, height } = geometry(shell.id);
    const border = (width - 1040) / 2;
    assert.ok(near(pixel(shot, x + width - border - 4, y + height - border - 4), PAGE), 'page colour at the bottom right');
  });

  test('maximising and restoring lay the page out again', async () => {
    wmctrl('-i', '-r', shell.id, '-b', 'add,maximized_vert,maximized_horz');
    await waitFor('maximised', () => /MAXIMIZED_HORZ/.test(wmState(shell.id)));
    const screen = screenSize();
    let shot = await waitForColour('the page laid out maximised', join(artifacts, 'maximised.png'),
      () => [screen.width - 4, screen.height - 4], PAGE);
    assert.ok(near(pixel(shot, screen.width - 4, screen.height - 4), PAGE), 'the page reaches the screen corner');

    wmctrl('-i', '-r', shell.id, '-b', 'remove,maximized_vert,maximized_horz');
    await waitFor('restored', () => !/MAXIMIZED_HORZ/.test(wmState(shell.id)));
    xdotool('windowsize', shell.id, '700', '520');
    await waitFor('resized', () => geometry(shell.id).width < 800);
    shot = await waitForColour('the page laid out resized', join(artifacts, 'resized.png'), () => {
      const { x, y, width, height } = geometry(shell.id);
      return [x + width - 10, y + height - 10];
    }, PAGE);
    const { x, y, width, height } = geometry(shell.id);
    assert.ok(width < 800, `resized to ${width}`);
    assert.ok(near(pixel(shot, x + width - 10, y + height - 10), PAGE), 'page colour at the new corner');
  });

  test('the client area never gets smaller than 410 × 430', async () => {
    xdotool('windowsize', shell.id, '200', '200');
    await waitFor('the window at its smallest', () => geometry(shell.id).width < 500);
    const { width, height } = geometry(shell.id);
    const border = (width - 410) / 2;
    assert.ok(border >= 0 && border <= 12, `window ${width}×${height}`);
    assert.equal(height - 2 * border, 430, `client height in a ${width}×${height} window`);
  });

  test('close requests leave the window open', async () => {
    wmctrl('-i', '-c', shell.id); // the window manager's close
    xdotool('windowactivate', '--sync', shell.id);
    xdotool('key', '--clearmodifiers', 'alt+F4');
    // Waiting only for the confirmation's window is not enough: Escape sent
    // then left it up. Both requests must have been handled and its page be
    // ready for keys, and neither shows from outside.
    await sleep(1000);
    assert.equal(windowsNamed(SHELL_TITLE, shell.run.pid).length, 1);
    assert.equal(shell.run.child.exitCode, null, 'still running');
    // They asked for the close confirmation; it goes with Escape.
    const [confirmation] = windowsNamed('青舟弹窗', shell.run.pid);
    assert.ok(confirmation, 'the close confirmation is up');
    xdotool('windowactivate', '--sync', confirmation);
    xdotool('key', 'Escape');
    await waitFor('the confirmation gone', () => windowsNamed('青舟弹窗', shell.run.pid).length === 0);
  });

  test('a second start ends with 0 within two seconds and brings the first window back', async () => {
    for (const args of [[], ['--some', 'argument']]) {
      xdotool('windowminimize', '--sync', shell.id);
      await waitFor('minimised', () => /HIDDEN/.test(wmState(shell.id)));
      const started = Date.now();
      const second = launch(shell.profile, args);
      const code = await second.exited;
      const elapsed = Date.now() - started;
      assert.equal(code, 0, second.stderr());
      assert.ok(elapsed < 2000, `took ${elapsed} ms`);
      await waitFor('the shell window back in front', () => !/HIDDEN/.test(wmState(shell.id)) && activeWindow() === Number(shell.id));
      assert.equal(windowsNamed(SHELL_TITLE).length, 1, 'the second start opened no window');
    }
  });

  test('an exit request ends the process with 0', async () => {
    shell.run.child.kill('SIGTERM');
    assert.equal(await shell.run.exited, 0);
  });
});

describe('start-up without a usable settings file or display', () => {
  test('a corrupt settings file still starts, and the page shows the reader\'s error', async () => {
    const profile = makeProfile();
    mkdirSync(profile.settingsFolder, { recursive: true });
    writeFileSync(join(profile.settingsFolder, 'settings.json'), '{"url": "https://example.com",');
    const shell = await startShell({ profile });
    // The status line's colour appears once `configuration` has answered
    // with the error and the page has shown it.
    await waitFor('the error in the status line', () =>
      countColour(screenshot(join(artifacts, 'corrupt-settings.png')), STATUS) > 100);
    assert.equal(shell.run.child.exitCode, null);
    assert.equal(await shell.close(), 0);
  });

  test('no display: the failure goes to standard error and nothing is shown', async () => {
    const profile = makeProfile();
    const run = launch(profile, [], { DISPLAY: '', WAYLAND_DISPLAY: '' });
    const code = await run.exited;
    assert.notEqual(code, 0);
    assert.match(run.stderr(), /^无法启动 Pelt: /m);
    profile.remove();
  });
});

// Choosing the site as a new user would: the first-run form of the real
// program, filled with the keyboard, and what saving changes at once.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startTestSite } from '../support/test-site.mjs';
import {
  SHELL_TITLE, activeWindow, countColourIn, onClient, screenshot, artifacts, startShell, waitFor,
  waitForAddressField, waitForFirstRunForm, waitForShot, windowTitle, xdotool,
} from './desktop.mjs';
import { isMapped, tap } from './keys.mjs';
import { pages } from './running-site.mjs';

async function firstRun() {
  const site = await startTestSite({ root: pages });
  const shell = await startShell();
  const { profile, run, id } = shell;
  await waitFor('the window in front', () => activeWindow() === Number(id));
  await waitForFirstRunForm(id);
  await waitForAddressField(id);
  const close = async () => {
    await shell.close();
    await site.close();
  };
  return { profile, site, run, id, close };
}

// The shortcut recorder, in the form's client coordinates, and the face of
// its key caps: shown while idle, gone while it records.
const RECORDER = { x: 320, y: 385, width: 420, height: 50 };
const KEY_CAP = [0xed, 0xf2, 0xeb];

function waitForRecorder(app, recording) {
  return waitForShot(recording ? 'the recorder recording' : 'the recorded chord shown',
    join(artifacts, `recorder-${recording ? 'on' : 'off'}.png`), (shot) => {
      const caps = countColourIn(shot, onClient(app.id, RECORDER), KEY_CAP, 1);
      return recording ? caps < 50 : caps > 500;
    });
}

// Types the address, records `chord` with the shortcut recorder and submits.
async function fillAndSubmit(app, address, chord) {
  xdotool('type', '--delay', '20', address);
  tap('Tab');   // to the recorder
  tap('space'); // start recording
  await waitForRecorder(app, true);
  tap(chord);
  await waitForRecorder(app, false);
  tap('shift+Tab'); // back to the address
  tap('Return');
}

describe('the first-run form', () => {
  test('saving shows the site and makes the recorded shortcut the live one', async () => {
    const app = await firstRun();
    try {
      const typed = `  HTTP://127.0.0.1:${new URL(app.site.url('/')).port}/click.html  `;
      await fillAndSubmit(app, typed, 'ctrl+shift+k');
      await waitFor('the site under the bar', () => windowTitle(app.id) === 'Click page', 10000);
      screenshot(join(artifacts, 'first-save.png'));
      const stored = JSON.parse(readFileSync(join(app.profile.settingsFolder, 'settings.json'), 'utf8'));
      assert.equal(stored.url, app.site.url('/click.html'));
      assert.equal(stored.shortcut, 'Ctrl+Shift+K');

      tap('ctrl+alt+g');
      // Time for the window to go, were the old shortcut still live.
      await sleep(700);
      assert.ok(isMapped(app.id), 'the old shortcut no longer hides the window');
      tap('ctrl+shift+k');
      await waitFor('hidden by the new shortcut', () => !isMapped(app.id), 3000, 20);
      tap('ctrl+shift+k');
      await waitFor('back', () => isMapped(app.id), 3000, 20);
    } finally {
      await app.close();
    }
  });

  test('a store that fails keeps the old file and the old shortcut', async () => {
    const app = await firstRun();
    try {
      // A settings folder nobody may write to; root ignores the bits, so a
      // folder in place of settings.json makes the store fail for anyone.
      const { mkdirSync } = await import('node:fs');
      mkdirSync(join(app.profile.settingsFolder, 'settings.json'), { recursive: true });
      chmodSync(app.profile.settingsFolder, 0o755);
      await fillAndSubmit(app, app.site.url('/click.html'), 'ctrl+shift+k');
      // Time for the site to show, were the store taken for done.
      await sleep(1500);
      assert.equal(windowTitle(app.id), SHELL_TITLE, 'no site is shown');
      screenshot(join(artifacts, 'save-failed.png'));
      tap('ctrl+shift+k');
      // Time for the window to go, were the recorded shortcut taken.
      await sleep(700);
      assert.ok(isMapped(app.id), 'the recorded shortcut was not taken');
      tap('ctrl+alt+g');
      await waitFor('hidden by the old shortcut', () => !isMapped(app.id), 3000, 20);
    } finally {
      await app.close();
    }
  });
});

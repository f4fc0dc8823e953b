// The user's own style and script (user.css, user.js in the configuration
// folder) on the saved site's pages, end to end: the page's background in a
// screenshot, the script's title in the window's title, edits after F5, and
// neither on a page of another site.
import { test, describe, before, after } from 'node:test';
import { mkdirSync, writeFileSync } from 'node:fs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { makeProfile, waitFor, xdotool } from './desktop.mjs';
import { TARGET, showSite } from './running-site.mjs';

const GREEN = [0x33, 0x99, 0x66];
const PURPLE = [0x66, 0x33, 0x99];
const WHITE = [0xff, 0xff, 0xff];
const hex = (rgb) => `#${rgb.map((c) => c.toString(16).padStart(2, '0')).join('')}`;

describe("the user's style and script", () => {
  let app;
  const profile = makeProfile();
  const write = (name, text) => writeFileSync(join(profile.settingsFolder, name), text);
  before(async () => {
    mkdirSync(profile.settingsFolder, { recursive: true });
    write('user.css', `html { background: ${hex(GREEN)} !important; }`);
    // It uses the page's own variable, and throws afterwards: the page goes on.
    write('user.js', "document.title = 'user ' + pageName + ' ' + location.hostname;\n" +
      "throw new Error('the user script fails');\n");
    app = await showSite('/user-content.html', { profile });
  });
  after(() => app.close());

  test('the style colours the page and the script sees the page', async () => {
    await waitFor('the title from user.js',
      () => app.title() === 'user from-the-page 127.0.0.1 loaded', 60000);
    await app.waitForDrawn(400, 300, GREEN, 'the background from user.css');
  });

  test('edits apply at the next load (F5)', async () => {
    write('user.css', `html { background: ${hex(PURPLE)} !important; }`);
    write('user.js', "document.title = 'edited ' + pageName;");
    xdotool('key', '--clearmodifiers', 'F5');
    await waitFor('the edited script after F5', () => app.title() === 'edited from-the-page loaded');
    await app.waitForDrawn(400, 300, PURPLE, 'the edited style after F5');
  });

  test('a page of another site gets neither, even through a redirect', async () => {
    await app.waitForDrawn(20, 20, TARGET, 'the link target');
    app.click(40, 30);
    await waitFor('the page on the other site', () => app.title() === 'plain localhost loaded');
    // The page paints its own background (none: white) once loaded.
    await app.waitForDrawn(400, 300, WHITE, 'the page without the user style');
    assert.equal(app.title(), 'plain localhost loaded');
  });
});

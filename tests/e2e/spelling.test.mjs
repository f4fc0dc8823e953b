// Spell checking in the languages the user chose: the real program with
// two hunspell dictionaries (English and German), words typed into a text
// field of the site with xdotool, the engine's red marking read from the
// screen line by line.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artifacts, countColourIn, waitFor, waitForShot, xdotool } from './desktop.mjs';
import { BAR, showSite } from './running-site.mjs';

const RED = [0xff, 0x00, 0x00];
// The field's text starts 31 pixels into the page; each line is 50 high.
const line = (app, index) => {
  const { x, y } = app.client();
  return { x: x + 21, y: y + BAR + 31 + 50 * index, width: 600, height: 50 };
};

// Types each entry on a line of its own and answers the red pixels of
// each line once `done` holds for them. The first line, an English
// misspelling, waits for the checker (it starts a moment after the site's
// first load) before the other lines are typed.
async function typeLines(app, lines, name, done) {
  await waitFor('the page', () => app.title() === 'spelling lines', 60000);
  await app.waitForDrawn(20, 100, (colour) => colour.some((c) => c < 200), 'the field drawn');
  app.click(300, 100);
  const count = (shot, i) => countColourIn(shot, line(app, i), RED, 30);
  const [probe, ...rest] = lines;
  // Words typed before the checker starts stay unchecked: the probe is
  // typed again, on the same line, until the checker marks it.
  for (let attempt = 1; ; attempt++) {
    xdotool('type', '--delay', '40', `${probe} `);
    try {
      await waitForShot('the checker at work', join(artifacts, `${name}-probe.png`), (shot) => count(shot, 0) > 10, 3000);
      break;
    } catch (error) {
      if (attempt === 5) throw error;
    }
  }
  xdotool('key', 'Return');
  for (const words of rest) {
    xdotool('type', '--delay', '40', words);
    xdotool('key', 'Return');
  }
  let counts = [];
  await waitForShot(`the marks (${name})`, join(artifacts, `${name}.png`), (shot) => {
    counts = lines.map((_, i) => count(shot, i));
    return done(counts);
  }, 30000);
  return counts;
}

// An English misspelling, correct German and English words, a German
// misspelling.
const LINES = ['wrold', 'Zeitung Fenster house', 'Zeitnug'];

describe('spelling in the chosen languages', () => {
  test('with English and German, an English and a German misspelling are marked, German words are not', async () => {
    const app = await showSite('/spelling-lines.html', { settings: { spell_languages: ['en-US', 'de-DE'] } });
    try {
      const counts = await typeLines(app, LINES, 'spelling-en-de', ([english, , german]) => english > 10 && german > 10);
      // Checked as typed, the second line before the third: its words
      // would be marked by now were they wrong.
      assert.ok(counts[1] <= 2, `correct German and English words unmarked (${counts.join(', ')} red pixels)`);
    } finally {
      await app.close();
    }
  });

  test('with English alone, the same German words are marked', async () => {
    const app = await showSite('/spelling-lines.html', { settings: { spell_languages: ['en-US'] } });
    try {
      const counts = await typeLines(app, LINES, 'spelling-en', (all) => all.every((red) => red > 10));
      assert.ok(counts.every((red) => red > 10), `every line marked (${counts.join(', ')} red pixels)`);
    } finally {
      await app.close();
    }
  });
});

// The window survives its pages, end to end: the site's web process killed
// or spinning, the bar's web process killed, once and again and again. The
// engine's processes are the program's children; the site's is the one
// whose page runs a worker (the test pages start one), the bar's the other.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createConnection } from 'node:net';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  artifacts, binary, countColourIn, countDark, geometry, near, pixel, screenshot, waitFor, waitForShot, wmState,
  xdotool,
} from './desktop.mjs';
import { BAR, CLIENT_WIDTH, TARGET, shellWindow, showSite } from './running-site.mjs';
import { BUTTON, CARD_FACES, clickBar, overlay, waitForBarPage, waitForCard } from './dialogs.mjs';

const key = (chord) => xdotool('key', '--clearmodifiers', chord);

// The test pages' titles, each wider in the bar than the drawn bar's own
// (waitForBarPage tells the bar's page by that).
const TITLE = 'Crash site of the tests';
const DARK_TITLE = 'Dark crash site of the tests';

// The engine's processes of program `pid` that run pages.
function webProcesses(pid) {
  let out = '';
  try {
    out = execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' });
  } catch {}
  return out.split('\n').filter(Boolean).map(Number).filter((child) => {
    try {
      return readFileSync(`/proc/${child}/comm`, 'utf8').trim() === 'WebKitWebProces';
    } catch {
      return false;
    }
  });
}

function threadNames(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).map((task) => {
      try {
        return readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim();
      } catch {
        return '';
      }
    });
  } catch {
    return [];
  }
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// The site's process (its page runs a worker), once its page has started.
const siteProcess = (app) => webProcesses(app.run.pid).find((pid) => threadNames(pid).includes('WebCore: Worker'));

// Waits for the site's and the bar's processes, the bar's being the other
// one; `not` lists processes that are gone or going.
async function processes(app, not = []) {
  let seen = [];
  try {
    return await waitFor('the site\'s and the bar\'s processes', () => {
      const all = webProcesses(app.run.pid).filter((pid) => !not.includes(pid) && alive(pid));
      seen = all.map((pid) => `${pid}: ${[...new Set(threadNames(pid))].join(', ')}`);
      const site = all.find((pid) => threadNames(pid).includes('WebCore: Worker'));
      const others = all.filter((pid) => pid !== site);
      // A process the engine has only just started is not killed: the
      // engine ends the whole program when one dies before it has told it
      // its id. Its script heap's helpers run once it is up.
      return site && others.length === 1 && threadNames(others[0]).includes('HeapHelper') &&
        { site, bar: others[0] };
    }, 30000);
  } catch (error) {
    throw new Error(`${error.message} (not ${not.join(', ')}; seen ${seen.join(' | ')})`);
  }
}

function kill(pid) {
  process.kill(pid, 'SIGKILL');
}

// The site's area of the window, in screen coordinates.
function siteArea(app) {
  const { x, y } = app.client();
  return { x, y: y + BAR, width: CLIENT_WIDTH, height: 660 };
}

const THEMES = {
  light: { face: CARD_FACES[0], accent: [0x24, 0x5d, 0x47], page: [0xef, 0xf2, 0xed] },
  dark: { face: CARD_FACES[1], accent: [0xb4, 0xd4, 0xb0], page: [0x14, 0x19, 0x16] },
};

// The bounding box of `rgb` in `region` of a screenshot, in screen
// coordinates; null when the colour is not there.
function boxOf(shot, region, rgb, fuzz = 3) {
  if (countColourIn(shot, region, rgb, fuzz) === 0) return null;
  const out = execFileSync('/usr/bin/convert', [...maskOf(shot, region, rgb, fuzz), '-format', '%@', 'info:'],
    { encoding: 'utf8' });
  const [, width, height, x, y] = out.trim().match(/^(\d+)x(\d+)\+(\d+)\+(\d+)$/).map(Number);
  return { x: region.x + x, y: region.y + y, width, height };
}

// `region` of a screenshot as white where it shows `rgb`, black elsewhere.
function maskOf(shot, region, rgb, fuzz) {
  const colour = `rgb(${rgb.join(',')})`;
  return [shot, '-crop', `${region.width}x${region.height}+${region.x}+${region.y}`, '+repage', '-fuzz', `${fuzz}%`,
    '-fill', 'black', '+opaque', colour, '-fill', 'white', '-opaque', colour];
}

// How much of each column of `region` shows `rgb`, from 0 to 1, left to right.
function columnsOf(shot, region, rgb, fuzz) {
  const out = execFileSync('/usr/bin/convert', [...maskOf(shot, region, rgb, fuzz), '-colorspace', 'gray',
    '-scale', `${region.width}x1!`, '-depth', '8', 'txt:-'], { encoding: 'utf8' });
  return out.split('\n').slice(1).filter(Boolean).map((line) => Number(line.match(/\((\d+)/)[1]) / 255);
}

// The notice over the site's area as the screen shows it: its card, the
// button it stresses (filled with the accent) and the plain one after it,
// if there is one; null while there is no notice. The page that ended has
// 重新加载 alone; the one that hangs 等待 (stressed) and 重新加载.
function noticeOn(shot, app, theme) {
  const area = siteArea(app);
  const { face, accent, page } = THEMES[theme];
  // The site's own page is gone from the area: the notice's page is there.
  if (countColourIn(shot, area, TARGET, 2) > 0 || countColourIn(shot, area, page, 2) < 1000) return null;
  const middle = { x: area.x + area.width / 2 - 300, y: area.y, width: 600, height: area.height };
  const card = boxOf(shot, middle, face, 1);
  if (!card || card.width < 400 || card.height < 200) return null;
  const footer = { x: card.x + 20, y: card.y + card.height - 90, width: card.width - 40, height: 80 };
  const filled = columnsOf(shot, footer, accent, 6).map((share) => share > 0.3);
  const right = filled.lastIndexOf(true);
  if (right < 0) return null;
  let left = right;
  while (left > 0 && filled[left - 1]) left--;
  if (right - left < 40) return null;
  const column = { x: footer.x + left + 10, y: footer.y, width: right - left - 20, height: footer.height };
  const rows = boxOf(shot, column, accent, 6);
  const y = rows.y + rows.height / 2;
  const stressed = [footer.x + (left + right) / 2, y];
  // Whatever stands right of it on the card's face is the plain button.
  const band = { x: footer.x + right + 1, y: Math.round(y - 12), width: footer.width - right - 1, height: 24 };
  const plain = band.width > 4 ? columnsOf(shot, band, face, 1).map((share) => share < 0.9) : [];
  const first = plain.indexOf(true);
  if (first < 0) return { card, reload: stressed, wait: null };
  const last = plain.lastIndexOf(true);
  return { card, reload: [band.x + (first + last) / 2, y], wait: stressed };
}

function waitForNotice(app, { theme = 'light', hung = false, name, timeout = 30000 }) {
  let notice = null;
  return waitForShot(`the ${hung ? 'hung' : 'crashed'} page's notice (${theme})`, join(artifacts, name), (shot) => {
    notice = noticeOn(shot, app, theme);
    return notice && (notice.wait !== null) === hung;
  }, timeout).then((shot) => ({ ...notice, shot }));
}

const clickAt = ([x, y]) => {
  xdotool('mousemove', '--sync', String(Math.round(x)), String(Math.round(y)));
  xdotool('click', '1');
};

// The page back on screen: its click target at the top left of the site.
const pageBack = (app, what = 'the page back') => app.waitForDrawn(20, 20, TARGET, what);

const asked = (app, path) => app.site.requests.filter((r) => r.path === path).length;

// The running program's answer to one line of a later start (what
// `pelt --toggle` sends), timed from the connection to the answer.
function askRunning(app, word) {
  const started = performance.now();
  return new Promise((done, fail) => {
    const socket = createConnection(join(app.profile.runtime, 'app.ferrow.desktop', 'instance.sock'));
    let text = '';
    socket.on('connect', () => socket.write(`${word}\n`));
    socket.on('data', (chunk) => {
      text += chunk;
      if (!text.includes('\n')) return;
      socket.end();
      done({ answer: text.trim(), ms: performance.now() - started });
    });
    socket.on('error', fail);
  });
}

// `pelt --toggle` from start to end, as a desktop's shortcut runs it.
function runToggle(app) {
  const started = performance.now();
  return new Promise((done) => {
    const child = spawn(binary, ['--toggle'], { env: app.profile.env, stdio: 'ignore' });
    child.on('exit', (code) => done({ code, ms: performance.now() - started }));
  });
}

const shown = (app) => shellWindow(app.run.pid) !== null;

describe('a site page whose process ends', () => {
  test('shows the notice in front of the user; 重新加载 and F5 bring the page back', async () => {
    const app = await showSite('/crash-site.html');
    try {
      await waitFor('the page', () => app.title() === TITLE);
      await pageBack(app, 'the page drawn');
      let { site } = await processes(app);
      kill(site);
      const notice = await waitForNotice(app, { name: 'page-crashed-light.png' });
      assert.equal(app.title(), TITLE, 'the window keeps the site\'s title');
      assert.equal(asked(app, '/crash-site.html'), 1, 'nothing reloads by itself while the user looks');

      clickAt(notice.reload);
      await pageBack(app, 'the page back after 重新加载');
      await waitFor('the page asked for again', () => asked(app, '/crash-site.html') === 2);
      ({ site } = await processes(app, [site]));

      kill(site);
      await waitForNotice(app, { name: 'page-crashed-light-again.png' });
      key('F5');
      await pageBack(app, 'the page back after F5');
      assert.equal(asked(app, '/crash-site.html'), 3);
    } finally {
      await app.close();
    }
  });

  test('the notice in the dark theme names the site', async () => {
    const app = await showSite('/crash-dark.html');
    try {
      await waitFor('the page', () => app.title() === DARK_TITLE);
      await pageBack(app, 'the page drawn');
      const { site } = await processes(app);
      kill(site);
      const notice = await waitForNotice(app, { theme: 'dark', name: 'page-crashed-dark.png' });
      // The host and the text: light ink on the dark card.
      const text = { x: notice.card.x + 30, y: notice.card.y + 80, width: notice.card.width - 60, height: 90 };
      assert.ok(countColourIn(notice.shot, text, [0xed, 0xf2, 0xe9], 12) > 200, 'the card\'s text is drawn');
      key('Return');
      await pageBack(app, 'the page back after Enter');
    } finally {
      await app.close();
    }
  });

  test('while the window is away it reloads by itself, three times in ten minutes, then waits', async () => {
    const app = await showSite('/crash-site.html');
    try {
      await waitFor('the page', () => app.title() === TITLE);
      await pageBack(app, 'the page drawn');
      let { site } = await processes(app);
      assert.equal((await askRunning(app, 'toggle')).answer, 'ok');
      await waitFor('the window hidden', () => !shown(app));
      // A page that ends at every load: each of its processes is killed as
      // soon as its page runs.
      const ended = [];
      for (let load = 1; load <= 3; load++) {
        kill(site);
        ended.push(site);
        await waitFor(`reload ${load} by itself`, () => asked(app, '/crash-site.html') === load + 1, 30000);
        site = await waitFor(`the page's process ${load + 1}`, () => {
          const next = siteProcess(app);
          return next && !ended.includes(next) && next;
        }, 30000);
      }
      kill(site);
      // No further load: the fourth end waits for the user. (Nothing shows
      // that nothing happens; this long is many times what a reload takes.)
      await sleep(3000);
      assert.equal(asked(app, '/crash-site.html'), 4, 'three reloads by itself, then none');
      assert.equal(siteProcess(app), undefined);
      assert.equal((await askRunning(app, 'wake')).answer, 'ok');
      await waitFor('the window back', () => shown(app));
      const notice = await waitForNotice(app, { name: 'page-crashed-after-three.png' });
      assert.equal(asked(app, '/crash-site.html'), 4);
      clickAt(notice.reload);
      await pageBack(app, 'the page back after 重新加载');
    } finally {
      await app.close();
    }
  });

  test('a site that may notify reloads by itself in front of the user too', async () => {
    const app = await showSite('/crash-site.html', {
      prepare: ({ site, profile }) => {
        const folder = join(profile.data, 'app.ferrow.desktop');
        mkdirSync(folder, { recursive: true });
        writeFileSync(join(folder, 'permissions.json'),
          JSON.stringify({ [site.url('/').replace(/\/$/, '')]: { notifications: 'allow' } }));
      },
    });
    try {
      await waitFor('the page', () => app.title() === TITLE);
      await pageBack(app, 'the page drawn');
      const { site } = await processes(app);
      kill(site);
      await waitFor('the page asked for again', () => asked(app, '/crash-site.html') === 2, 30000);
      await processes(app, [site]);
      await pageBack(app, 'the page back by itself');
      assert.equal(noticeOn(screenshot(join(artifacts, 'page-crashed-notifying.png')), app, 'light'), null);
    } finally {
      await app.close();
    }
  });
});

// The program's answers to a later start while the page spins: each toggle
// hides or shows the window, and the window's state follows.
async function toggleTimes(app, count, how) {
  const times = [];
  for (let i = 0; i < count; i++) {
    const was = shown(app);
    const { ms } = await how();
    times.push(Math.round(ms));
    await waitFor(was ? 'the window hidden' : 'the window shown', () => shown(app) !== was);
  }
  return times;
}

describe('a site page that stops answering', () => {
  test('asks after five seconds; 等待 asks again later; 重新加载 ends its process; the program answers throughout', async (t) => {
    const app = await showSite('/crash-site.html');
    try {
      await waitFor('the page', () => app.title() === TITLE);
      await pageBack(app, 'the page drawn');
      let { site } = await processes(app);
      const idle = await toggleTimes(app, 4, () => askRunning(app, 'toggle'));
      await waitFor('the window in front', () => shown(app));

      app.click(100, 50);
      const spun = Date.now();
      const notice = await waitForNotice(app, { hung: true, name: 'page-hung-light.png' });
      t.diagnostic(`the notice came ${Date.now() - spun} ms after the click`);
      assert.ok(Date.now() - spun >= 5000, 'not before five seconds');

      // The program's own window, its answers and its shortcut's command
      // keep working while the page spins.
      const spinning = await toggleTimes(app, 6, () => askRunning(app, 'toggle'));
      const commands = await toggleTimes(app, 2, () => runToggle(app));
      t.diagnostic(`toggle answered in ${spinning.join(', ')} ms while the page spins (idle: ${idle.join(', ')} ms)`);
      t.diagnostic(`pelt --toggle ran ${commands.join(', ')} ms from start to end while the page spins`);
      // The figures above are the measure (a few ms, also on a loaded
      // machine); the check only asks that the spinning page holds nothing
      // up, with room for a slow test machine.
      assert.ok(Math.max(...spinning) < 2000, `every toggle answered while the page spins (${spinning.join(', ')} ms)`);
      assert.ok(alive(site), 'the page still spins');

      // Shown again, the question is still there; 等待 (Escape) takes it away
      // for a while, and it comes back as the page still does not answer.
      await waitForNotice(app, { hung: true, name: 'page-hung-after-toggles.png' });
      key('Escape');
      await pageBack(app, 'the spinning page, waited for');
      const waited = Date.now();
      const again = await waitForNotice(app, { hung: true, name: 'page-hung-again.png' });
      assert.ok(Date.now() - waited >= 4500, `asked again ${Date.now() - waited} ms after 等待`);

      clickAt(again.reload);
      await waitFor('the spinning process ended', () => !alive(site) || !webProcesses(app.run.pid).includes(site));
      await waitFor('the page asked for afresh', () => asked(app, '/crash-site.html') === 2, 30000);
      ({ site } = await processes(app, [site]));
      await pageBack(app, 'the page back after 重新加载');

      // F5 on a page that spins does the same, without asking.
      app.click(100, 50);
      await waitForNotice(app, { hung: true, name: 'page-hung-before-f5.png' });
      key('F5');
      await waitFor('the spinning process ended after F5', () => !webProcesses(app.run.pid).includes(site));
      await waitFor('the page asked for after F5', () => asked(app, '/crash-site.html') === 3, 30000);
      await pageBack(app, 'the page back after F5');
      assert.ok(notice.wait !== null);
    } finally {
      await app.close();
    }
  });

  test('the question in the dark theme', async () => {
    const app = await showSite('/crash-dark.html');
    try {
      await waitFor('the page', () => app.title() === DARK_TITLE);
      await pageBack(app, 'the page drawn');
      const { site } = await processes(app);
      app.click(100, 50);
      const notice = await waitForNotice(app, { theme: 'dark', hung: true, name: 'page-hung-dark.png' });
      clickAt(notice.wait);
      await pageBack(app, 'the spinning page, waited for');
      assert.ok(alive(site), 'waiting leaves the page its process');
      key('F5');
      await waitFor('the spinning process ended after F5', () => !webProcesses(app.run.pid).includes(site), 20000);
      await pageBack(app, 'the page back after F5');
    } finally {
      await app.close();
    }
  });
});

// The bar's find field: between the title and the window buttons.
function findField(app) {
  const { x, y } = app.client();
  return { x: x + CLIENT_WIDTH - 176 - 380 + 8, y: y + 6, width: 200, height: 28 };
}

const INK = { light: [0x20, 0x2b, 0x25], dark: [0xed, 0xf2, 0xe9] };
const MUTED = { light: [0x64, 0x72, 0x69], dark: [0xa2, 0xb0, 0xa5] };
const BAR_FACE = { light: [0xf6, 0xf7, 0xf4], dark: [0x1d, 0x20, 0x1f] };

// The find bar in the bar: its field with text in it, and the count beside it.
function findBarShown(shot, app, theme) {
  const field = findField(app);
  const count = { x: field.x + 200, y: field.y, width: 76, height: field.height };
  return countColourIn(shot, field, INK[theme], 20) > 30 && countColourIn(shot, count, MUTED[theme], 25) > 20;
}

describe('the bar\'s page whose process ends', () => {
  test('comes back by itself with the site\'s title and theme, the find bar and the dialog', async (t) => {
    const app = await showSite('/crash-dark.html');
    try {
      await waitFor('the page', () => app.title() === DARK_TITLE);
      await waitForBarPage(app);
      app.click(600, 400);
      key('ctrl+f');
      xdotool('type', '--delay', '60', 'needle');
      await waitForShot('the find bar with its count', join(artifacts, 'bar-find-before.png'),
        (shot) => findBarShown(shot, app, 'dark'));
      let { site, bar } = await processes(app);

      kill(bar);
      const ended = performance.now();
      const drawn = screenshot(join(artifacts, 'bar-drawn-dark.png'));
      const { x, y } = app.client();
      assert.ok(near(pixel(drawn, x + 300, y + 20), BAR_FACE.dark, 8), 'a dark bar all along');
      await waitForShot('the find bar back with its text and count', join(artifacts, 'bar-back-dark.png'),
        (shot) => findBarShown(shot, app, 'dark'));
      const back = Math.round(performance.now() - ended);
      t.diagnostic(`the bar's page was back ${back} ms after its process was killed`);
      assert.ok(back < 5000, `back in ${back} ms`);
      const shot = screenshot(join(artifacts, 'bar-back-dark-title.png'));
      assert.ok(near(pixel(shot, x + 300, y + 20), BAR_FACE.dark, 8), 'the site\'s dark theme');
      assert.ok(countColourIn(shot, { x: x + 42, y: y + 8, width: 140, height: 24 }, INK.dark, 25) > 40,
        'the site\'s title');
      ({ bar } = await processes(app, [bar]));

      // The close confirmation, up when the process ends, comes back.
      key('Escape');
      clickBar(app, 'close');
      await waitForCard(() => overlay(app), 'bar-confirm-before.png');
      kill(bar);
      await processes(app, [bar]);
      await waitForCard(() => overlay(app), 'bar-confirm-back.png');
      key('Escape');
      await waitFor('the confirmation gone', () => overlay(app) === null);
      assert.ok(alive(site));
    } finally {
      await app.close();
    }
  });

  for (const theme of ['light', 'dark']) {
    test(`a bar that keeps ending stays drawn and its buttons work (${theme})`, async () => {
      const app = await showSite(theme === 'dark' ? '/crash-dark.html' : '/crash-site.html');
      try {
        await waitFor('the page', () => [TITLE, DARK_TITLE].includes(app.title()));
        await waitForBarPage(app);
        let { site, bar } = await processes(app);
        const killed = [];
        for (let time = 1; time <= 3; time++) {
          kill(bar);
          killed.push(bar);
          ({ bar } = await processes(app, killed));
        }
        kill(bar);
        killed.push(bar);
        const id = app.id;
        // The drawn bar takes the clicks: maximise, restore, drag, minimise.
        await waitFor('the page\'s process gone', () => !alive(bar) || !webProcesses(app.run.pid).includes(bar));
        screenshot(join(artifacts, `bar-given-up-${theme}.png`));
        clickBar(app, 'max');
        await waitFor('maximised', () => /MAXIMIZED_HORZ/.test(wmState(id)));
        clickBar(app, 'max');
        await waitFor('restored', () => !/MAXIMIZED_HORZ/.test(wmState(id)));
        const before = geometry(id);
        const { x, y } = app.client();
        xdotool('mousemove', '--sync', String(x + 300), String(y + 20));
        xdotool('mousedown', '1');
        for (let step = 1; step <= 5; step++) {
          xdotool('mousemove', '--sync', String(x + 300 - 12 * step), String(y + 20 + 8 * step));
          await sleep(50);
        }
        xdotool('mouseup', '1');
        await waitFor('the window moved', () => {
          const g = geometry(id);
          return Math.abs(g.x - before.x + 60) <= 2 && Math.abs(g.y - before.y - 40) <= 2;
        });
        clickBar(app, 'min');
        await waitFor('minimised', () => /HIDDEN/.test(wmState(id)));
        assert.equal((await askRunning(app, 'wake')).answer, 'ok');
        await waitFor('back from minimised', () => !/HIDDEN/.test(wmState(id)));
        // All that time nothing loaded the bar's page again.
        assert.deepEqual(webProcesses(app.run.pid).filter(alive), [site], 'the bar stayed drawn');
        // Close asks, as the page's close would.
        clickBar(app, 'close');
        await waitForCard(() => overlay(app), `bar-given-up-confirm-${theme}.png`);
        key('Escape');
        await waitFor('the confirmation gone', () => overlay(app) === null);
        assert.ok(alive(site));
      } finally {
        await app.close();
      }
    });
  }
});

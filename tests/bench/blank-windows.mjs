// The program's memory over many blank windows: a page whose every click
// opens a blank window (tests/bench/pages/blank-loop.html) and lets it go
// again in one of four ways (written into and closed, closed at once, sent
// to a page of the site and closed once loaded, left for the program to
// close). Not a test: it prints figures.
//
//   tests/e2e/with-desktop.sh node tests/bench/blank-windows.mjs [--opens 1000] [--warm 100]
//       [--popups allow|deny|ask]
//
// --popups is the site's answer on popups (ask: never answered, every window
// is asked about and the question is dismissed). After --warm clicks the
// UI process and the web processes are measured (PSS, USS, RSS of each, its
// threads and open files), then after --opens more clicks, and again once
// every window is gone and the memory has settled. The program's windows on
// the desktop are counted at each point: the held windows must all be gone.
import { readFileSync, readdirSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { stop, waitFor, windowsNamed, xdotool } from '../e2e/desktop.mjs';
import { OVERLAY_TITLE, showSite } from '../e2e/running-site.mjs';

const { values } = parseArgs({
  options: {
    opens: { type: 'string', default: '1000' },
    warm: { type: 'string', default: '100' },
    popups: { type: 'string', default: 'allow' },
  },
});
const opens = Number(values.opens);
const warm = Number(values.warm);
const root = join(dirname(fileURLToPath(import.meta.url)), 'pages');

function children(pid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) found.push(Number(entry));
    } catch {}
  }
  return found;
}

function measure(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm'))?.[1] ?? 0);
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    return {
      pid,
      name: readFileSync(`/proc/${pid}/comm`, 'utf8').trim(),
      pss: field('Pss'),
      uss: field('Private_Clean') + field('Private_Dirty'),
      rss: field('Rss'),
      threads: Number(status.match(/^Threads:\s+(\d+)/m)?.[1] ?? 0),
      files: readdirSync(`/proc/${pid}/fd`).length,
    };
  } catch {
    return null;
  }
}

// The program and its engine's processes (web, network), by name.
function snapshot(app) {
  const ui = measure(app.run.pid);
  const helpers = children(app.run.pid).map(measure).filter((m) => m && m.name.startsWith('WebKit'));
  const web = helpers.filter((m) => m.name.startsWith('WebKitWebProces'));
  const sum = (list, key) => list.reduce((total, m) => total + m[key], 0);
  return {
    ui,
    web: { count: web.length, pss: sum(web, 'pss'), uss: sum(web, 'uss'), rss: sum(web, 'rss') },
    helpers: helpers.map((m) => `${m.name} ${m.pid} ${(m.pss / 1024).toFixed(1)} MB`),
    windows: xdotool('search', '--onlyvisible', '--pid', String(app.run.pid), '--name', '.').split('\n').filter(Boolean).length,
  };
}

const mb = (kb) => `${(kb / 1024).toFixed(1)} MB`;
function report(label, s) {
  console.log(`${label.padEnd(28)} UI PSS ${mb(s.ui.pss).padStart(9)} USS ${mb(s.ui.uss).padStart(9)} ` +
    `RSS ${mb(s.ui.rss).padStart(9)} threads ${s.ui.threads} files ${s.ui.files} | ` +
    `web processes ${s.web.count} PSS ${mb(s.web.pss)} USS ${mb(s.web.uss)} | windows ${s.windows}`);
}

const clicksOf = (app) => Number(/^clicks (\d+)/.exec(app.title() ?? '')?.[1] ?? -1);
const gotOf = (app) => Number(/ got (\d+)$/.exec(app.title() ?? '')?.[1] ?? 0);

// Clicks the page's button `count` times, each once the page has taken the
// one before; a question the program asks is dismissed with Escape.
async function click(app, count) {
  const start = clicksOf(app);
  for (let i = 1; i <= count; i++) {
    const origin = app.client();
    // Never the same point twice running: a move to where the pointer is
    // already never reports itself done.
    xdotool('mousemove', '--sync', String(origin.x + 100 + (i % 2)), String(origin.y + 40 + 100));
    xdotool('click', '1');
    await waitFor(`click ${start + i} taken`, () => {
      if (windowsNamed(OVERLAY_TITLE, app.run.pid).length) xdotool('key', 'Escape');
      return clicksOf(app) >= start + i;
    }, 20000, 20);
    if (i % 100 === 0) console.log(`  ${start + i} clicks, ${gotOf(app)} windows got`);
  }
}

async function settle(app) {
  // Held windows go within a few seconds; popups the page closed, at once.
  await waitFor('only the program\'s own window left', () => snapshot(app).windows <= baseWindows, 30000, 500);
  await sleep(8000);
}

let baseWindows = 1;
const app = await showSite('/blank-loop.html', {
  root,
  prepare: ({ site, profile }) => {
    if (values.popups === 'ask') return;
    const folder = join(profile.data, 'app.ferrow.desktop');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'permissions.json'), JSON.stringify({ [site.origin]: { popups: values.popups } }));
  },
});
try {
  await waitFor('the page', () => clicksOf(app) === 0);
  await sleep(2000);
  const first = snapshot(app);
  baseWindows = first.windows;
  report('started', first);
  await click(app, warm);
  await settle(app);
  const before = snapshot(app);
  report(`after ${warm} clicks (warm)`, before);
  const started = Date.now();
  await click(app, opens);
  const during = snapshot(app);
  report(`${opens} more clicks`, during);
  await settle(app);
  const after = snapshot(app);
  report('settled', after);
  console.log(`windows the page got: ${gotOf(app)} of ${clicksOf(app)} clicks; ${opens} clicks in ${((Date.now() - started) / 1000).toFixed(0)} s`);
  console.log(`growth over ${opens} opens: UI PSS ${mb(after.ui.pss - before.ui.pss)} ` +
    `(${((after.ui.pss - before.ui.pss) / opens).toFixed(2)} kB an open), ` +
    `web processes PSS ${mb(after.web.pss - before.web.pss)}, threads ${after.ui.threads - before.ui.threads}, ` +
    `files ${after.ui.files - before.ui.files}, windows left ${after.windows - baseWindows}`);
  for (const line of after.helpers) console.log(`  ${line}`);
} finally {
  await stop(app.run);
  await app.close();
}

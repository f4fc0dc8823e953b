// Start-up, memory and idle-CPU figures of the real program showing a local
// website. Not a test: it prints numbers.
//
//   tests/e2e/with-desktop.sh node tests/bench/startup.mjs [--runs 5] [--idle 30]
//
// For each run: a fresh profile whose settings hold the address of a small
// site served on 127.0.0.1; the time from starting the program to the
// moment the shell window's title is the site's title; then, once the site
// has settled, PSS and RSS of the whole process tree (the program and the web
// engine's helper processes) and the CPU it uses while idle.
import { createServer } from 'node:http';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { launch, makeProfile, stop, windowTitle, xdotool } from '../e2e/desktop.mjs';

const { values } = parseArgs({
  options: { runs: { type: 'string', default: '5' }, idle: { type: 'string', default: '30' } },
});
const runs = Number(values.runs);
const idleSeconds = Number(values.idle);
const SITE_TITLE = 'Bench site';

const page = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${SITE_TITLE}</title>
<link rel="icon" type="image/svg+xml" href="/icon.svg"></head>
<body><h1>A small page</h1><p>${'Some text. '.repeat(200)}</p></body></html>`;
const icon = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><circle cx="8" cy="8" r="7" fill="#3a7"/></svg>';
const server = createServer((request, response) => {
  if (request.url === '/icon.svg') {
    response.writeHead(200, { 'content-type': 'image/svg+xml' }).end(icon);
  } else {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(page);
  }
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const siteUrl = `http://127.0.0.1:${server.address().port}/`;

const clockTicks = 100; // USER_HZ on Linux

function children(pid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (parent === pid) found.push(Number(entry));
    } catch {}
  }
  return found;
}

function tree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...children(all[i]));
  return all;
}

function memoryKb(pids) {
  let pss = 0;
  let rss = 0;
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      pss += Number(rollup.match(/^Pss:\s+(\d+)/m)[1]);
      rss += Number(rollup.match(/^Rss:\s+(\d+)/m)[1]);
    } catch {}
  }
  return { pss, rss };
}

function cpuTicks(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]); // utime + stime
    } catch {}
  }
  return ticks;
}

function shellWindowTitle(pid) {
  const ids = xdotool('search', '--onlyvisible', '--pid', String(pid), '--name', '.').split('\n').filter(Boolean);
  return ids.map(windowTitle).find((title) => title !== null) ?? null;
}

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const results = [];
for (let run = 1; run <= runs; run++) {
  const profile = makeProfile();
  mkdirSync(profile.settingsFolder, { recursive: true });
  writeFileSync(join(profile.settingsFolder, 'settings.json'),
    JSON.stringify({ url: siteUrl, shortcut: 'Ctrl+Alt+G', keys: [17, 18, 71] }));
  const started = process.hrtime.bigint();
  const pelt = launch(profile);
  let shownMs = null;
  while (shownMs === null) {
    if (shellWindowTitle(pelt.pid) === SITE_TITLE) shownMs = Number(process.hrtime.bigint() - started) / 1e6;
    else if (Number(process.hrtime.bigint() - started) > 30e9) break;
    else await sleep(5);
  }
  await sleep(3000); // let the page, the bar and the engine settle
  const pids = tree(pelt.pid);
  const { pss, rss } = memoryKb(pids);
  const before = cpuTicks(pids);
  await sleep(idleSeconds * 1000);
  const idleCpu = ((cpuTicks(tree(pelt.pid)) - before) / clockTicks / idleSeconds) * 100;
  await stop(pelt);
  profile.remove();
  const row = { run, shownMs, processes: pids.length, pssMb: pss / 1024, rssMb: rss / 1024, idleCpu };
  results.push(row);
  console.log(`run ${run}: shown in ${shownMs?.toFixed(0) ?? 'never'} ms, ${pids.length} processes, ` +
    `PSS ${row.pssMb.toFixed(0)} MB, RSS ${row.rssMb.toFixed(0)} MB, idle CPU ${idleCpu.toFixed(2)} % of a core`);
}
server.close();

const shown = results.map((r) => r.shownMs).filter((ms) => ms !== null);
console.log(`\nmedian of ${runs} runs (idle measured over ${idleSeconds} s):`);
console.log(`  start to site title on the window: ${median(shown).toFixed(0)} ms`);
console.log(`  memory of the process tree: PSS ${median(results.map((r) => r.pssMb)).toFixed(0)} MB, ` +
  `RSS ${median(results.map((r) => r.rssMb)).toFixed(0)} MB`);
console.log(`  idle CPU: ${median(results.map((r) => r.idleCpu)).toFixed(2)} % of one core`);

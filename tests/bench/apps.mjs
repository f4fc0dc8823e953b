// Several apps at once: 1, 2 and 4 of Pelt's apps (the default one, then
// apps made with --new-app), each on a local site of its own, against the
// same number of Chromium --app windows, each with a --user-data-dir of its
// own. Not a test: it prints figures.
//
//   tests/e2e/with-desktop.sh node tests/bench/apps.mjs [--counts 1,2,4] [--idle 30] [--settle 5]
//
// For each count and program, in a fresh profile: the instances start one
// after another, each once the one before shows the site's title; then
//   - start of the second one while the first runs: spawn → the site's
//     title on its window (polled every 20 ms);
//   - PSS of every instance's whole process tree together, --settle seconds
//     after the last title;
//   - CPU of all of them over --idle seconds, nothing changing.
// PSS shares library pages among the processes that map them: run it on a
// machine where nothing else runs.
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { launch, makeProfile, stop, waitFor, windowTitle, xdotool } from '../e2e/desktop.mjs';
import { SITE_TITLE, startBenchSite } from './bench-site.mjs';

const { values } = parseArgs({
  options: {
    counts: { type: 'string', default: '1,2,4' },
    idle: { type: 'string', default: '30' },
    settle: { type: 'string', default: '5' },
  },
});
const counts = values.counts.split(',').map(Number);
const idleSeconds = Number(values.idle);
const settleMs = Number(values.settle) * 1000;

function parentOf(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
}

function tree(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try { parents.set(Number(entry), parentOf(entry)); } catch {}
  }
  const all = [root];
  for (let i = 0; i < all.length; i++) for (const [pid, parent] of parents) if (parent === all[i]) all.push(pid);
  return all;
}

const pssOf = (pid) => {
  try {
    return Number(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)?.[1] ?? 0);
  } catch {
    return 0;
  }
};

function ticksOf(pid) {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

// Windows whose title is the site's, of any program.
const titled = () => xdotool('search', '--onlyvisible', '--name', `^${SITE_TITLE}$`).split('\n').filter(Boolean)
  .filter((id) => windowTitle(id) === SITE_TITLE);

function spawnChromium(profile, address, k) {
  const child = spawn('chromium', [`--app=${address}`, `--user-data-dir=${join(profile.root, `chromium-${k}`)}`,
    // Root (the test machines) needs --no-sandbox.
    '--no-sandbox', '--no-first-run', '--no-default-browser-check', '--password-store=basic',
    '--disable-background-networking',
    '--window-size=1024,768'], { env: profile.env, stdio: 'ignore' });
  const exited = new Promise((done) => child.on('exit', (code, signal) => done(code ?? signal)));
  return { child, exited, pid: child.pid, stderr: () => '' };
}

const programs = {
  // The default app is started by measure(), with its saved site.
  pelt: (profile, address, k) => launch(profile, ['--new-app', `App ${k}`, address]),
  chromium: spawnChromium,
};

async function measure(kind, count, sites) {
  const profile = makeProfile();
  const runs = [];
  const starts = [];
  try {
    for (let k = 0; k < count; k++) {
      const before = titled().length;
      const started = performance.now();
      if (kind === 'pelt' && k === 0) {
        mkdirSync(profile.settingsFolder, { recursive: true });
        writeFileSync(join(profile.settingsFolder, 'settings.json'),
          JSON.stringify({ url: sites[k].url('/'), shortcut: 'Ctrl+Alt+G', keys: [17, 18, 71] }));
        runs.push(launch(profile));
      } else {
        runs.push(programs[kind](profile, sites[k].url('/'), k));
      }
      await waitFor(`${kind} ${k + 1}'s title`, () => titled().length > before, 60000, 20);
      starts.push(performance.now() - started);
    }
    await sleep(settleMs);
    const pids = runs.flatMap((run) => tree(run.pid));
    const pss = pids.reduce((sum, pid) => sum + pssOf(pid), 0);
    const ticks = () => runs.flatMap((run) => tree(run.pid)).reduce((sum, pid) => sum + ticksOf(pid), 0);
    const first = ticks();
    await sleep(idleSeconds * 1000);
    const idle = ((ticks() - first) / 100 / idleSeconds) * 100;
    return { kind, count, second: starts[1], pss: pss / 1024, idle };
  } finally {
    for (const run of runs) await stop(run).catch(() => {});
    profile.remove();
  }
}

const sites = [];
for (let k = 0; k < Math.max(...counts); k++) sites.push(await startBenchSite());
console.log(`${cpus().length} × ${cpus()[0]?.model}, load ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
console.log('| apps | program | 2nd start → title | total PSS | idle CPU |');
console.log('|---|---|---|---|---|');
for (const count of counts) {
  for (const kind of ['pelt', 'chromium']) {
    const row = await measure(kind, count, sites);
    const second = row.second === undefined ? '–' : `${Math.round(row.second)} ms`;
    console.log(`| ${count} | ${kind === 'pelt' ? 'Pelt' : 'Chromium --app'} | ${second} | ` +
      `${Math.round(row.pss)} MB | ${row.idle.toFixed(2)} % |`);
  }
}
for (const site of sites) await site.close();

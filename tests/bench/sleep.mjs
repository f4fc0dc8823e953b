// The site asleep in the tray against the site awake and against a bare
// WebKitGTK window (tests/bench/bare_window.cpp) on the same local site. Not
// a test: it prints figures and the ratios the targets are written in.
//
//   tests/e2e/with-desktop.sh node tests/bench/sleep.mjs [--runs 3] [--idle 20] [--settle 5]
//       [--hidden-settle 20]
//
// Each run has a fresh profile; the programs take turns. Figures are medians:
//   - PSS, USS and RSS of Pelt's whole process tree with the site shown and
//     settled (--settle seconds after its title), and asleep (--settle
//     seconds after the site's web process has gone);
//   - CPU of the whole tree over --idle seconds, hidden in the tray and
//     awake (--hidden-settle seconds after hiding), and asleep; the bare
//     window's minimised (--hidden-settle after minimising);
//   - waking: the shortcut pressed → the page's head parsed again (its style
//     sheet, which follows the title, asked for), against a cold start of
//     the bare window: started → the same request.
// Pelt sleeps after PELT_TEST_SLEEP_SECONDS (the test-only stand-in for the
// minutes of "sleep_when_hidden"): --hidden-settle + --idle + 5 seconds.
//
// PSS shares library pages among every process that maps them, so another
// WebKit program on the machine lowers everybody's PSS: run it alone. USS
// does not depend on that.
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { launch, makeProfile, stop, waitFor, xdotool } from '../e2e/desktop.mjs';
import { tap } from '../e2e/keys.mjs';
import { startBenchSite } from './bench-site.mjs';
import { idleCpu, nameOf, tree, treeMemory } from './proc.mjs';

const { values } = parseArgs({
  options: {
    runs: { type: 'string', default: '3' },
    idle: { type: 'string', default: '20' },
    settle: { type: 'string', default: '5' },
    'hidden-settle': { type: 'string', default: '20' },
  },
});
const runs = Number(values.runs);
const idleSeconds = Number(values.idle);
const settleMs = Number(values.settle) * 1000;
const hiddenSettleMs = Number(values['hidden-settle']) * 1000;
const sleepAfterSeconds = Math.ceil(hiddenSettleMs / 1000 + idleSeconds + 5);
const bareBinary = process.env.PELT_BARE_WINDOW ?? resolve('build/tests/bench/pelt-bare-window');

const nowUs = () => Number(process.hrtime.bigint() / 1000n);
const median = (list) => {
  const sorted = list.filter((value) => value !== undefined).sort((a, b) => a - b);
  if (sorted.length === 0) return undefined;
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const mb = (kb) => kb / 1024;
const fixed = (value, digits = 1) => (value === undefined ? '–' : value.toFixed(digits));
const mark = (ok) => (ok ? 'met' : 'NOT met');

const site = await startBenchSite();
const address = site.url('/');
// The page's head has been parsed: its style sheet follows the title.
const HEAD_PARSED = '/style.css';

const visibleWindows = (pid) =>
  xdotool('search', '--onlyvisible', '--pid', String(pid), '--name', '.').split('\n').filter(Boolean);
const webProcesses = (root) => tree(root).filter((pid) => nameOf(pid) === 'WebKitWebProces');

async function bareRun() {
  const profile = makeProfile();
  const startedUs = nowUs();
  const child = spawn(bareBinary, [address], { env: profile.env, stdio: 'ignore' });
  try {
    const at = await waitFor('the bare window\'s page', () => site.askedAfter(HEAD_PARSED, startedUs), 30000, 5);
    const row = { coldMs: (at - startedUs) / 1000 };
    const [window] = await waitFor('the bare window', () => {
      const ids = visibleWindows(child.pid);
      return ids.length > 0 && ids;
    });
    await sleep(settleMs);
    xdotool('windowminimize', window);
    await sleep(hiddenSettleMs);
    row.minimisedCpu = (await idleCpu(child.pid, idleSeconds)).percent;
    return row;
  } finally {
    child.kill('SIGTERM');
    await new Promise((done) => (child.exitCode !== null ? done() : child.on('exit', done)));
    profile.remove();
  }
}

async function peltRun() {
  const profile = makeProfile();
  mkdirSync(profile.settingsFolder, { recursive: true });
  writeFileSync(join(profile.settingsFolder, 'settings.json'),
    JSON.stringify({ url: address, shortcut: 'Ctrl+Alt+G', keys: [17, 18, 71], sleep_when_hidden: 5 }));
  const startedUs = nowUs();
  const run = launch(profile, [], { PELT_TEST_SLEEP_SECONDS: String(sleepAfterSeconds) });
  try {
    await waitFor('Pelt\'s page', () => site.askedAfter(HEAD_PARSED, startedUs), 30000, 5);
    await waitFor('Pelt\'s window', () => visibleWindows(run.pid).length > 0);
    await sleep(settleMs);
    const row = { awake: treeMemory(tree(run.pid)) };
    const awakeProcesses = webProcesses(run.pid);
    tap('ctrl+alt+g');
    const hiddenAt = Date.now();
    await waitFor('the window hidden', () => visibleWindows(run.pid).length === 0, 10000);
    await sleep(hiddenSettleMs);
    row.hiddenCpu = (await idleCpu(run.pid, idleSeconds)).percent;
    await waitFor('the site asleep', () => webProcesses(run.pid).length < awakeProcesses.length,
      sleepAfterSeconds * 1000 + 30000 - (Date.now() - hiddenAt), 100);
    await sleep(settleMs);
    row.asleep = treeMemory(tree(run.pid));
    row.asleepCpu = (await idleCpu(run.pid, idleSeconds)).percent;
    const wokenUs = nowUs();
    tap('ctrl+alt+g');
    const at = await waitFor('the page loaded again', () => site.askedAfter(HEAD_PARSED, wokenUs), 30000, 5);
    row.wakeMs = (at - wokenUs) / 1000;
    await waitFor('the window back', () => visibleWindows(run.pid).length > 0);
    return row;
  } finally {
    await stop(run);
    profile.remove();
  }
}

const rows = { bare: [], pelt: [] };
for (let round = 0; round < runs; round++) {
  // Alternate who goes first, so that neither always meets a warmer cache.
  const order = round % 2 ? ['pelt', 'bare'] : ['bare', 'pelt'];
  for (const kind of order) rows[kind].push(kind === 'bare' ? await bareRun() : await peltRun());
  console.error(`round ${round + 1} of ${runs} done`);
}
await site.close();

const awakePss = median(rows.pelt.map((row) => row.awake.pss));
const asleepPss = median(rows.pelt.map((row) => row.asleep.pss));
const awakeUss = median(rows.pelt.map((row) => row.awake.uss));
const asleepUss = median(rows.pelt.map((row) => row.asleep.uss));
const wakeMs = median(rows.pelt.map((row) => row.wakeMs));
const coldMs = median(rows.bare.map((row) => row.coldMs));
const hiddenCpu = median(rows.pelt.map((row) => row.hiddenCpu));
const asleepCpu = median(rows.pelt.map((row) => row.asleepCpu));
const minimisedCpu = median(rows.bare.map((row) => row.minimisedCpu));

console.log(`runs: ${runs}; medians`);
console.log(`Pelt tree PSS awake ${fixed(mb(awakePss))} MB, asleep ${fixed(mb(asleepPss))} MB: ` +
  `${fixed((asleepPss / awakePss) * 100, 0)} % (target ≤ 40 %: ${mark(asleepPss <= 0.4 * awakePss)})`);
console.log(`Pelt tree USS awake ${fixed(mb(awakeUss))} MB, asleep ${fixed(mb(asleepUss))} MB`);
console.log('asleep, by process:');
for (const part of rows.pelt.at(-1).asleep.parts)
  console.log(`  ${part.name} (${part.pid}): PSS ${fixed(mb(part.pss))} MB, USS ${fixed(mb(part.uss))} MB`);
console.log(`wake → page head parsed ${fixed(wakeMs, 0)} ms; bare window cold start → the same ${fixed(coldMs, 0)} ms: ` +
  `${fixed(wakeMs / coldMs, 2)}× (target ≤ 1.2×: ${mark(wakeMs <= 1.2 * coldMs)})`);
console.log(`hidden idle CPU: Pelt awake ${fixed(hiddenCpu, 3)} %, asleep ${fixed(asleepCpu, 3)} %, ` +
  `bare window minimised ${fixed(minimisedCpu, 3)} % of one core ` +
  `(target ≤ the bare window's: ${mark(Math.max(hiddenCpu, asleepCpu) <= minimisedCpu)})`);

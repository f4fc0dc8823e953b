// Pelt against the bare engine: start-up time, memory and idle CPU of the
// real program and of a bare WebKitGTK window (tests/bench/bare_window.cpp)
// showing the same local site, run alternately on the same desktop. Not a
// test: it prints figures and the ratios the targets are written in.
//
//   tests/e2e/with-desktop.sh node tests/bench/startup.mjs [--runs 5] [--idle 30] [--settle 3]
//       [--hidden-settle 60] [--soak 600] [--start-only] [--memory-only] [--peers]
//       [--bare-compositing] [--trace] [--block-ads]
//
// Both windows are forced to 1024×768 by the window manager (openbox is
// restarted with a rule of ours). Each run has a fresh profile. One warm-up
// run of each program comes first and is not counted; then the programs take
// turns (bare, Pelt, Pelt, bare, …) and every figure is the median of
// --runs runs:
//   - start → the site's title on a window, as the X server reports it
//     (tests/bench/title_watch.cpp; no polling);
//   - for Pelt, window mapped → its bar on screen whole: title and window
//     buttons drawn (tests/bench/bar_watch.cpp reads the bar's pixels back
//     every 2 ms from the mapping on);
//   - PSS, USS (private pages) and RSS of the whole process tree, the site
//     shown and settled (--settle seconds after its title);
//   - CPU of the whole process tree over --idle seconds, the site shown and
//     nothing changing (the sum of every thread's on-CPU nanoseconds, or the
//     process's clock ticks where a thread ended meanwhile);
//   - the same with the window hidden (Pelt by its wake shortcut, the bare
//     window minimised), --hidden-settle seconds after hiding it.
// --start-only measures the start alone (a quicker check of a change);
// --memory-only the start and the memory, without the idle CPU.
// --peers adds Chromium's app mode (`chromium --app=…`, Debian's package) to
// the turns, started the same way with a fresh profile of its own.
//
// The bare window draws the page as Pelt draws a website on a machine
// without a GPU, without accelerated compositing, so that the difference
// between the two trees is the program's own share (its UI process, its
// pages' web process and the network process beyond the bare window's);
// --bare-compositing leaves the bare window on the engine's default instead.
// --trace starts Pelt with PELT_TRACE_START=1 and prints, for each step of its
// start it traces, the median time from the spawn (the same clock).
// --block-ads runs Pelt with "block_ads" on, its lists compiled once before
// the warm-up into a cache folder every run shares (as a user's later starts
// find them), so the runs measure blocking in force, not the compile.
// --soak S then runs each program once more (the bare window first) on a page
// that changes its title, icon and theme every 100 ms for S seconds while it
// is clicked about once a second, and reports the UI process's RSS growth and
// the figures after it, per process too, side by side.
//
// PELT_BENCH_DEBUG=1 prints each line of the title watch.
//
// PSS shares library pages among every process that maps them, so another
// WebKit program on the machine lowers everybody's PSS: run it alone. USS
// does not depend on that.
import { spawn, execFileSync } from 'node:child_process';
import { cpus, loadavg, release } from 'node:os';
import { createInterface } from 'node:readline';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { geometry, launch, makeProfile, stop, waitFor, xdotool } from '../e2e/desktop.mjs';
import { isMapped, tap } from '../e2e/keys.mjs';
import { SITE_TITLE, siteBytes, startBenchSite } from './bench-site.mjs';
import { idleCpu, memoryOf, nameOf, tree, treeMemory } from './proc.mjs';

const { values } = parseArgs({
  options: {
    runs: { type: 'string', default: '5' },
    idle: { type: 'string', default: '30' },
    soak: { type: 'string', default: '0' },
    settle: { type: 'string', default: '3' },
    'hidden-settle': { type: 'string', default: '60' },
    'start-only': { type: 'boolean', default: false },
    'memory-only': { type: 'boolean', default: false },
    peers: { type: 'boolean', default: false },
    'bare-compositing': { type: 'boolean', default: false },
    trace: { type: 'boolean', default: false },
    'block-ads': { type: 'boolean', default: false },
  },
});
const runs = Number(values.runs);
const idleSeconds = Number(values.idle);
const soakSeconds = Number(values.soak);
const settleMs = Number(values.settle) * 1000;
const hiddenSettleMs = Number(values['hidden-settle']) * 1000;
const startOnly = values['start-only'];
const memoryOnly = values['memory-only'];
const kinds = ['bare', 'pelt', ...(values.peers ? ['chromium'] : [])];
const blockAds = values['block-ads'];
// The compiled lists every run of Pelt shares with --block-ads.
const sharedCache = blockAds ? mkdtempSync(join(tmpdir(), 'pelt-bench-cache-')) : null;
const WIDTH = 1024;
const HEIGHT = 768;

const bareBinary = process.env.PELT_BARE_WINDOW ?? resolve('build/tests/bench/pelt-bare-window');
const titleWatchTool = process.env.PELT_TITLE_WATCH ?? resolve('build/tests/bench/pelt-title-watch');
const barWatchTool = process.env.PELT_BAR_WATCH ?? resolve('build/tests/bench/pelt-bar-watch');
const chromiumBinary = process.env.PELT_CHROMIUM ?? 'chromium';

// ---------------------------------------------------------------- desktop

// Openbox again, with a rule that gives every window 1024×768 at (0, 0).
function forceWindowSize() {
  const folder = mkdtempSync(join(tmpdir(), 'pelt-bench-openbox-'));
  const config = join(folder, 'rc.xml');
  writeFileSync(config, `<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application class="*" type="normal">
      <position force="yes"><x>0</x><y>0</y></position>
      <size><width>${WIDTH}</width><height>${HEIGHT}</height></size>
    </application>
  </applications>
</openbox_config>
`);
  const before = xprop(['-root', '_NET_SUPPORTING_WM_CHECK']);
  const wm = spawn('openbox', ['--replace', '--sm-disable', '--config-file', config], { stdio: 'ignore' });
  return {
    async ready() {
      await waitFor('openbox with the size rule', () => {
        const now = xprop(['-root', '_NET_SUPPORTING_WM_CHECK']);
        return now.includes('window id') && now !== before;
      }, 60000, 50);
    },
    stop() {
      wm.kill('SIGTERM');
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

function xprop(args) {
  try {
    return execFileSync('xprop', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return '';
  }
}

// One watch for the whole benchmark: each line is a window reaching the
// site's title, stamped on the monotonic clock in microseconds.
function startTitleWatch(title) {
  const child = spawn(titleWatchTool, [title], { stdio: ['ignore', 'pipe', 'inherit'] });
  const seen = [];
  const waiting = [];
  let ready;
  const isReady = new Promise((done) => { ready = done; });
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (line === 'ready') return ready();
    if (process.env.PELT_BENCH_DEBUG) console.error('watch:', line);
    const [kind, at, window] = line.split(' ');
    if (kind !== 'title') return;
    seen.push({ at: Number(at), window });
    for (const wake of waiting.splice(0)) wake();
  });
  return {
    ready: () => isReady,
    // The first window with the title after `sinceUs`.
    async next(sinceUs, timeoutMs = 30000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const found = seen.find((entry) => entry.at >= sinceUs);
        if (found) return found;
        if (Date.now() > deadline) return null;
        await Promise.race([new Promise((wake) => waiting.push(wake)), sleep(200)]);
      }
    },
    stop: () => child.kill('SIGTERM'),
  };
}

// One watch for the whole benchmark: Pelt's windows (its identifier is their
// class) mapped, and their bar
// complete, stamped like the title watch's lines.
function startBarWatch() {
  const child = spawn(barWatchTool, ['app.ferrow.desktop'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const seen = [];
  let ready;
  const isReady = new Promise((done) => { ready = done; });
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (line === 'ready') return ready();
    if (process.env.PELT_BENCH_DEBUG) console.error('bar watch:', line);
    const [kind, at, window] = line.split(' ');
    seen.push({ kind, at: Number(at), window });
  });
  return {
    ready: () => isReady,
    // Mapped → bar complete of the first window mapped after `sinceUs`, in ms.
    async mappedToBar(sinceUs, timeoutMs = 12000) {
      const deadline = Date.now() + timeoutMs;
      while (Date.now() < deadline) {
        const mapped = seen.find((entry) => entry.kind === 'mapped' && entry.at >= sinceUs);
        const bar = mapped && seen.find((entry) => entry.kind === 'bar' && entry.window === mapped.window && entry.at >= mapped.at);
        if (bar) return (bar.at - mapped.at) / 1000;
        await sleep(50);
      }
      return undefined;
    },
    stop: () => child.kill('SIGTERM'),
  };
}

const nowUs = () => Number(process.hrtime.bigint() / 1000n);
const mark = (ok) => (ok ? 'met' : 'NOT met');

// ---------------------------------------------------------------- runs

const site = await startBenchSite();
const siteUrl = site.url('/');

function visibleWindows(pid) {
  return xdotool('search', '--onlyvisible', '--pid', String(pid), '--name', '.').split('\n').filter(Boolean);
}

const programs = {
  bare: {
    label: 'bare WebKitGTK window',
    start(profile, address) {
      // `launch` runs Pelt's binary; the bare window is started the same way.
      const args = values['bare-compositing'] ? [address] : ['--no-compositing', address];
      const child = spawn(bareBinary, args, { env: profile.env, stdio: ['ignore', 'pipe', 'pipe'] });
      let stderr = '';
      child.stderr.on('data', (chunk) => { stderr += chunk; });
      child.stdout.resume();
      const exited = new Promise((done) => child.on('exit', (code, signal) => done(code ?? signal)));
      return { child, exited, stderr: () => stderr, pid: child.pid };
    },
    // The bare window has no shortcut: it is minimised, which the engine
    // takes for hidden the same way. Its figure is the engine's own floor.
    async hide(run, window) {
      xdotool('windowminimize', window);
    },
  },
  pelt: {
    label: 'Pelt',
    start(profile, address) {
      mkdirSync(profile.settingsFolder, { recursive: true });
      writeFileSync(join(profile.settingsFolder, 'settings.json'),
        JSON.stringify({ url: address, shortcut: 'Ctrl+Alt+G', keys: [17, 18, 71], ...(blockAds ? { block_ads: true } : {}) }));
      return launch(profile, [], {
        ...(blockAds ? { XDG_CACHE_HOME: sharedCache } : {}),
        ...(values.trace ? { PELT_TRACE_START: '1' } : {}),
      });
    },
    async hide(run) {
      tap('ctrl+alt+g');
      await waitFor('the window to hide', () => visibleWindows(run.pid).length === 0, 10000, 100);
    },
  },
  chromium: {
    label: 'Chromium --app',
    start(profile, address) {
      // Root may run Chromium only without its sandbox; the benchmark's
      // machine runs as root.
      const sandbox = process.getuid?.() === 0 ? ['--no-sandbox'] : [];
      const child = spawn(chromiumBinary, [`--app=${address}`, `--user-data-dir=${join(profile.root, 'chromium')}`,
        '--no-first-run', '--no-default-browser-check', '--password-store=basic', ...sandbox],
      { env: profile.env, stdio: ['ignore', 'pipe', 'pipe'] });
      let stderr = '';
      child.stderr.on('data', (chunk) => { stderr += chunk; });
      child.stdout.resume();
      const exited = new Promise((done) => child.on('exit', (code, signal) => done(code ?? signal)));
      return { child, exited, stderr: () => stderr, pid: child.pid };
    },
    async hide(run, window) {
      xdotool('windowminimize', window);
    },
  },
};

// Pelt's processes by role: the UI process is the root, the network process
// is named so, and of its two web processes the site's is the larger (its
// pages' process holds a 40-pixel bar).
function roles(memory) {
  const out = { ui: 0, network: 0, site: 0, pages: 0, other: 0 };
  const web = [];
  for (const part of memory.parts) {
    if (part === memory.parts[0]) out.ui += part.pss;
    else if (part.name.startsWith('WebKitNetwork')) out.network += part.pss;
    else if (part.name.startsWith('WebKitWeb')) web.push(part);
    else out.other += part.pss;
  }
  web.sort((a, b) => b.pss - a.pss);
  if (web[0]) out.site = web[0].pss;
  for (const part of web.slice(1)) out.pages += part.pss;
  return out;
}

// One start of one program: the time to the site's title, then memory and
// idle CPU shown and hidden unless `quick`.
async function measure(kind, watch, { quick = false } = {}) {
  const profile = makeProfile();
  const startedUs = nowUs();
  const run = programs[kind].start(profile, siteUrl);
  const row = { kind };
  try {
    const shown = await watch.next(startedUs);
    if (shown === null) throw new Error(`${kind}: the site's title never reached a window\n${run.stderr()}`);
    row.startMs = (shown.at - startedUs) / 1000;
    if (kind === 'pelt') row.barMs = await barWatch.mappedToBar(startedUs);
    if (kind === 'pelt' && values.trace) row.trace = traceSteps(run.stderr(), startedUs);
    if (quick) return row;
    await sleep(settleMs);
    const size = geometry(String(Number(shown.window)));
    row.size = `${size.width}×${size.height}`;
    row.memory = treeMemory(tree(run.pid));
    if (memoryOnly) return row;
    row.idle = await idleCpu(run.pid, idleSeconds);
    await programs[kind].hide(run, String(Number(shown.window)));
    // Hiding sets off the engine's own clean-up of the pages' memory
    // (collections, freed caches) over the next minute; idle is what
    // follows it.
    await sleep(hiddenSettleMs);
    row.hidden = await idleCpu(run.pid, idleSeconds);
    return row;
  } finally {
    await stop(run);
    profile.remove();
  }
}

// The first time each traced step ("pelt-trace <µs> <step> [<view>]") came,
// in ms from the spawn.
function traceSteps(stderr, startedUs) {
  const steps = new Map();
  for (const line of stderr.split('\n')) {
    const found = line.match(/^pelt-trace (\d+) (.+)$/);
    if (found && !steps.has(found[2])) steps.set(found[2], (Number(found[1]) - startedUs) / 1000);
  }
  return steps;
}

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const mb = (kb) => kb / 1024;
const fixed = (value, digits) => (value === undefined ? '–' : value.toFixed(digits));

function describeRow(row) {
  const m = row.memory;
  return `${row.kind.padEnd(8)} start ${fixed(row.startMs, 0).padStart(5)} ms  ${row.size}  ` +
    `PSS ${fixed(mb(m.pss), 0)} MB  USS ${fixed(mb(m.uss), 0)} MB  RSS ${fixed(mb(m.rss), 0)} MB` +
    (row.idle ? `  idle ${fixed(row.idle.percent, 2)} %` : '') +
    (row.hidden ? `  hidden ${fixed(row.hidden.percent, 2)} %` : '');
}

function describeParts(row) {
  const lines = [];
  for (const part of row.memory.parts) {
    const cpu = row.idle?.parts.find((p) => p.pid === part.pid)?.percent;
    const hidden = row.hidden?.parts.find((p) => p.pid === part.pid)?.percent;
    lines.push(`    ${part.name.padEnd(22)} PSS ${fixed(mb(part.pss), 1).padStart(6)} MB  USS ${fixed(mb(part.uss), 1).padStart(6)} MB` +
      (cpu === undefined ? '' : `  idle ${fixed(cpu, 2)} %`) + (hidden === undefined ? '' : `  hidden ${fixed(hidden, 2)} %`));
  }
  return lines.join('\n');
}

function machine() {
  let webkit = '?';
  try {
    webkit = execFileSync('pkg-config', ['--modversion', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim();
  } catch {}
  const others = readdirSync('/proc').filter((entry) => /^\d+$/.test(entry) &&
    nameOf(entry).startsWith('WebKit')).length;
  return { cpu: cpus()[0]?.model ?? '?', cores: cpus().length, kernel: release(), webkit, others };
}

const host = machine();
console.log(`Pelt against a bare WebKitGTK window — ${new Date().toISOString()}`);
console.log(`machine: ${host.cpu}, ${host.cores} cores, Linux ${host.kernel}, WebKitGTK ${host.webkit}`);
console.log(`site: ${siteBytes()} bytes, static; windows forced to ${WIDTH}×${HEIGHT}; ` +
  `${runs} runs each after a warm-up; idle over ${idleSeconds} s`);
console.log(`load average at start: ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
if (host.others > 0) {
  console.log(`warning: ${host.others} WebKit processes of other programs are running; PSS will read low`);
}

const wm = forceWindowSize();
await wm.ready();
const watch = startTitleWatch(SITE_TITLE);
await watch.ready();
const barWatch = startBarWatch();
await barWatch.ready();

const results = Object.fromEntries(kinds.map((kind) => [kind, []]));
try {
  if (blockAds) {
    // One start compiles the lists into the shared cache; it ends once
    // they are kept.
    const profile = makeProfile();
    const run = programs.pelt.start(profile, siteUrl);
    const compiled = join(sharedCache, 'app.ferrow.desktop', 'content-filters', 'compiled.txt');
    await waitFor('the lists compiled', () => { try { readFileSync(compiled); return true; } catch { return false; } }, 180000, 200);
    console.log(`block_ads: ${run.stderr().split('\n').find((line) => line.includes('已编译')) ?? '?'}`);
    await stop(run);
    profile.remove();
  }
  for (const kind of kinds) {
    const row = await measure(kind, watch, { quick: true });
    console.log(`warm-up ${kind}: ${fixed(row.startMs, 0)} ms`);
  }
  for (let run = 1; run <= runs; run++) {
    // Each program goes first in turn, so a drift of the machine's load
    // hits them all.
    const order = kinds.map((_, i) => kinds[(i + run - 1) % kinds.length]);
    if (run % 2 === 0) order.reverse();
    for (const kind of order) {
      const row = await measure(kind, watch, { quick: startOnly });
      // The engine's processes of the run before take a moment to end.
      await sleep(2000);
      results[kind].push(row);
      const bar = row.barMs === undefined ? '' : `  mapped → bar ${fixed(row.barMs, 0)} ms`;
      console.log((startOnly ? `run ${run} ${kind} start ${fixed(row.startMs, 0).padStart(5)} ms` : `run ${run} ${describeRow(row)}`) + bar);
    }
  }
  const figure = (kind, pick) => median(results[kind].map(pick).filter((v) => v !== undefined));
  const start = Object.fromEntries(kinds.map((kind) => [kind, figure(kind, (r) => r.startMs)]));
  console.log(`\nmedians of ${runs} runs (load average now: ${loadavg().map((l) => l.toFixed(2)).join(' ')})`);
  console.log('| start → site title on the window | median | ÷ bare window | target |');
  console.log('|---|---|---|---|');
  for (const kind of kinds) {
    const target = kind !== 'pelt' ? '' : `≤ 1.05 × bare: ${mark(start.pelt <= 1.05 * start.bare)}` +
      (start.chromium === undefined ? '' : `; ≤ Chromium: ${mark(start.pelt <= start.chromium)}`);
    console.log(`| ${programs[kind].label} | ${fixed(start[kind], 0)} ms | ${fixed(start[kind] / start.bare, 2)} | ${target} |`);
  }
  console.log(barLine());
  if (values.trace) {
    console.log(`\nwhere Pelt's start goes (PELT_TRACE_START): ms from the spawn, each step's median`);
    // In the order the first run reached them; each step's median on its own.
    const names = [...new Set(results.pelt.flatMap((r) => [...(r.trace ?? new Map()).keys()]))];
    const at = (name) => median(results.pelt.map((r) => r.trace?.get(name)).filter((v) => v !== undefined));
    for (const name of names) console.log(`  ${fixed(at(name), 0).padStart(6)} ms  ${name}`);
    console.log(`  ${fixed(start.pelt, 0).padStart(6)} ms  the site's title on the window (title watch)`);
  }
  if (!startOnly) {
    console.log('\nwhere it goes (first run of each):');
    for (const kind of kinds) {
      console.log(`  ${programs[kind].label}`);
      console.log(describeParts(results[kind][0]));
    }

    const pick = (field) => Object.fromEntries(kinds.map((kind) => [kind, figure(kind, (r) => mb(r.memory[field]))]));
    const pss = pick('pss');
    const uss = pick('uss');
    const rss = pick('rss');
    console.log('\n| process tree, site shown | ' + kinds.map((kind) => programs[kind].label).join(' | ') + ' | Pelt ÷ bare | target |');
    console.log('|---|' + kinds.map(() => '---|').join('') + '---|---|');
    // Against a compositing bare window Pelt's tree is to be no larger; against
    // one drawn like Pelt's site view, its own share below is the figure.
    const treeTarget = values['bare-compositing'] ? `≤ 1.00: ${mark(pss.pelt <= pss.bare)}` : '';
    for (const [name, values, target] of [['PSS', pss, treeTarget], ['USS', uss, ''], ['RSS', rss, '']]) {
      console.log(`| ${name} | ` + kinds.map((kind) => `${fixed(values[kind], 0)} MB`).join(' | ') +
        ` | ${fixed(values.pelt / values.bare, 2)} | ${target} |`);
    }

    // The program's own share: what Pelt's tree holds beyond the bare
    // window's, in each run's pair (the runs alternate, so a pair saw the
    // same machine), and by role.
    const share = (field) => median(results.pelt.map((r, i) => results.bare[i] && mb(r.memory[field] - results.bare[i].memory[field])));
    const role = (kind, name) => figure(kind, (r) => mb(roles(r.memory)[name]));
    console.log(`\nPelt's own share (its tree beyond the bare window's, median of the runs' pairs): ` +
      `PSS ${fixed(share('pss'), 1)} MB (target ≤ 40 MB: ${mark(share('pss') <= 40)}), USS ${fixed(share('uss'), 1)} MB`);
    console.log('| PSS by process | bare window | Pelt |');
    console.log('|---|---|---|');
    for (const [name, label] of [['ui', 'UI process'], ['network', 'network process'], ['site', 'site\'s web process'],
      ['pages', 'its pages\' web process (the bar)'], ['other', 'others']]) {
      console.log(`| ${label} | ${fixed(role('bare', name), 1)} MB | ${fixed(role('pelt', name), 1)} MB |`);
    }
  }
  if (!startOnly && !memoryOnly) {
    const idle = Object.fromEntries(kinds.map((kind) => [kind, figure(kind, (r) => r.idle.percent)]));
    const hidden = Object.fromEntries(kinds.map((kind) => [kind, figure(kind, (r) => r.hidden?.percent)]));
    console.log('\n| idle CPU | bare window | Pelt | Pelt − bare | target |');
    console.log('|---|---|---|---|---|');
    console.log(`| site shown, ${idleSeconds} s | ${fixed(idle.bare, 2)} % | ${fixed(idle.pelt, 2)} % | ` +
      `${idle.pelt - idle.bare >= 0 ? '+' : ''}${fixed(idle.pelt - idle.bare, 2)} pp | ≤ +0.10 pp: ${mark(idle.pelt <= idle.bare + 0.1)} |`);
    console.log(`| window hidden (bare: minimised), ${idleSeconds} s | ${fixed(hidden.bare, 2)} % | ${fixed(hidden.pelt, 2)} % | ` +
      `${hidden.pelt - hidden.bare >= 0 ? '+' : ''}${fixed(hidden.pelt - hidden.bare, 2)} pp | < 0.10 %: ${mark(hidden.pelt < 0.1)} |`);

    if (soakSeconds > 0) await soakBoth({ pss: figure('bare', (r) => mb(r.memory.pss)), idle: idle.bare });
  }
} finally {
  watch.stop();
  barWatch.stop();
  wm.stop();
  await site.close();
  if (sharedCache) rmSync(sharedCache, { recursive: true, force: true });
}

// ---------------------------------------------------------------- soak

// Pelt's window mapped → its bar complete: the median, and every run's.
function barLine() {
  const all = results.pelt.map((r) => r.barMs);
  const got = all.filter((v) => v !== undefined);
  const middle = got.length ? median(got) : undefined;
  return `Pelt's window mapped → bar complete: median ${fixed(middle, 0)} ms ` +
    `(runs: ${all.map((v) => fixed(v, 0)).join(', ')}), target ≤ 50 ms: ${mark(middle !== undefined && middle <= 50)}`;
}

// One program on the soak page for --soak seconds, clicked about once a
// second; then its memory, and idle CPU shown and hidden.
async function soak(kind) {
  const profile = makeProfile();
  const run = programs[kind].start(profile, site.url(`/soak.html?seconds=${soakSeconds}`));
  try {
    const window = await waitFor(`the soak page in the ${kind} window`, () => {
      const ids = visibleWindows(run.pid);
      return ids.find((id) => /^Soak \d+$/.test(xprop(['-id', id, '_NET_WM_NAME']).match(/= "(.*)"/)?.[1] ?? '')) ?? null;
    }, 30000, 200);
    await sleep(5000);
    const rss = () => memoryOf(run.pid).rss;
    const first = rss();
    const samples = [first];
    const box = geometry(window);
    const clicksBefore = site.clicks();
    const end = Date.now() + soakSeconds * 1000;
    let nextSample = Date.now() + 60000;
    while (Date.now() < end) {
      // Somewhere in the site's part of the window, below the bar.
      const x = box.x + 100 + Math.floor(Math.random() * (box.width - 200));
      const y = box.y + 100 + Math.floor(Math.random() * (box.height - 200));
      xdotool('mousemove', String(x), String(y), 'click', '1');
      await sleep(1000);
      if (Date.now() >= nextSample) {
        samples.push(rss());
        nextSample += 60000;
      }
    }
    await waitFor('the soak page to stop', () => xprop(['-id', window, '_NET_WM_NAME']).includes('Soak done'), 15000, 200);
    await sleep(settleMs + 3000);
    const last = rss();
    samples.push(last);
    const memory = treeMemory(tree(run.pid));
    const idle = await idleCpu(run.pid, idleSeconds);
    await programs[kind].hide(run, window);
    await sleep(hiddenSettleMs);
    const hidden = await idleCpu(run.pid, idleSeconds);
    return { clicks: site.clicks() - clicksBefore, samples, memory, idle, hidden };
  } finally {
    await stop(run);
    profile.remove();
  }
}

// The same soak for both programs: the bare window's figures afterwards are
// what the engine itself keeps of the soak.
async function soakBoth(baseline) {
  console.log(`\nsoak: ${soakSeconds} s of a page that changes title, icon and theme every 100 ms, ` +
    'clicked about once a second; the bare window first, then Pelt');
  const after = {};
  for (const kind of ['bare', 'pelt']) {
    const row = await soak(kind);
    after[kind] = row;
    const first = row.samples[0];
    const last = row.samples.at(-1);
    console.log(`  ${programs[kind].label}: ${row.clicks} clicks seen by the site; UI process RSS ` +
      `${fixed(mb(first), 1)} → ${fixed(mb(last), 1)} MB (every minute: ${row.samples.map((kb) => fixed(mb(kb), 1)).join(' ')})`);
    console.log(describeParts(row));
  }
  const growth = mb(after.pelt.samples.at(-1) - after.pelt.samples[0]);
  const pss = { bare: mb(after.bare.memory.pss), pelt: mb(after.pelt.memory.pss) };
  console.log('\n| after the soak | bare window | Pelt | target |');
  console.log('|---|---|---|---|');
  console.log(`| program process RSS growth | ${fixed(mb(after.bare.samples.at(-1) - after.bare.samples[0]), 1)} MB | ` +
    `${fixed(growth, 1)} MB | < 5 MB: ${mark(growth < 5)} |`);
  console.log(`| process tree PSS, site shown | ${fixed(pss.bare, 0)} MB | ${fixed(pss.pelt, 0)} MB | ` +
    `≤ bare median before (${fixed(baseline.pss, 0)} MB): ${mark(pss.pelt <= baseline.pss)}; ` +
    `≤ bare after: ${mark(pss.pelt <= pss.bare)} |`);
  console.log(`| process tree USS, site shown | ${fixed(mb(after.bare.memory.uss), 0)} MB | ${fixed(mb(after.pelt.memory.uss), 0)} MB | |`);
  console.log(`| idle CPU, site shown, ${idleSeconds} s | ${fixed(after.bare.idle.percent, 2)} % | ${fixed(after.pelt.idle.percent, 2)} % | ` +
    `≤ bare median before + 0.10 pp (${fixed(baseline.idle + 0.1, 2)} %): ${mark(after.pelt.idle.percent <= baseline.idle + 0.1)} |`);
  console.log(`| idle CPU, hidden (bare: minimised), ${idleSeconds} s | ${fixed(after.bare.hidden.percent, 2)} % | ` +
    `${fixed(after.pelt.hidden.percent, 2)} % | < 0.10 %: ${mark(after.pelt.hidden.percent < 0.1)} |`);
}

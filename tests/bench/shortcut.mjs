// Global shortcut figures of the real program: the time from a key press to
// the shell window being unmapped, and the CPU its shortcut thread uses
// while idle, with a combination the X server delivers (Ctrl+Alt+G) and with
// one the thread samples (Ctrl+Alt). Not a test: it prints numbers.
//
//   tests/e2e/with-desktop.sh node tests/bench/shortcut.mjs [--presses 20] [--idle 30]
//
// Keys go down through xdotool. The press and the unmap are both timed by
// tests/e2e/tools/window_watch.cpp, as the X server reports them, on one
// clock; the press counted is the chord's last key to go down. The thread's
// CPU comes from /proc/<pid>/task/<tid>/stat (clock ticks) and schedstat
// (nanoseconds), read before and after the idle span.
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { SHELL_TITLE, activeWindow, launch, makeProfile, stop, waitFor, windowsNamed } from '../e2e/desktop.mjs';
import { hold, isMapped, tap, watchWindow } from '../e2e/keys.mjs';

const { values } = parseArgs({
  options: { presses: { type: 'string', default: '20' }, idle: { type: 'string', default: '30' } },
});
const presses = Number(values.presses);
const idleSeconds = Number(values.idle);
const clockTicks = 100; // USER_HZ on Linux

const modes = [
  { name: 'registered (Ctrl+Alt+G)', settings: { shortcut: 'Ctrl+Alt+G', keys: [17, 18, 71] },
    press: () => tap('ctrl+alt+g') },
  { name: 'polling (Ctrl+Alt)', settings: { shortcut: 'Ctrl+Alt', keys: [17, 18] },
    press: () => hold(['ctrl+alt'], 120) },
];

function shortcutThread(pid) {
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    try {
      if (readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim() === 'pelt-shortcut') return tid;
    } catch {}
  }
  throw new Error('no thread named pelt-shortcut');
}

function cpuOf(pid, tid) {
  const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const ticks = Number(fields[11]) + Number(fields[12]); // utime + stime
  const ns = Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
  return { ticks, ns };
}

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function measure(mode) {
  const profile = makeProfile();
  mkdirSync(profile.settingsFolder, { recursive: true });
  writeFileSync(join(profile.settingsFolder, 'settings.json'), JSON.stringify({ url: '', ...mode.settings }));
  const run = launch(profile);
  const [id] = await waitFor('the shell window', () => {
    const ids = windowsNamed(SHELL_TITLE, run.pid);
    return ids.length > 0 && ids;
  });
  await waitFor('the shell window in front', () => activeWindow() === Number(id));
  await sleep(2000); // let the page and the engine settle
  const tid = shortcutThread(run.pid);

  const before = cpuOf(run.pid, tid);
  await sleep(idleSeconds * 1000);
  const after = cpuOf(run.pid, tid);

  const watch = await watchWindow(id);
  const latencies = [];
  for (let i = 0; i < presses; i++) {
    const from = watch.events.length;
    await mode.press();
    await waitFor('the unmap', () => watch.events.slice(from).some((e) => e.kind === 'unmap'), 3000, 5);
    const events = watch.events.slice(from);
    const unmap = events.findIndex((e) => e.kind === 'unmap');
    const press = events.slice(0, unmap).findLast((e) => e.kind === 'press');
    latencies.push((events[unmap].at - press.at) / 1000);
    await sleep(200);
    await mode.press(); // back again
    await waitFor('the window back', () => isMapped(id) && activeWindow() === Number(id), 3000, 10);
    await sleep(300);
  }
  await watch.stop();
  await stop(run);
  profile.remove();

  const seconds = idleSeconds;
  return {
    mode: mode.name,
    'press → unmap, median (ms)': median(latencies).toFixed(1),
    'min / max (ms)': `${Math.min(...latencies).toFixed(1)} / ${Math.max(...latencies).toFixed(1)}`,
    [`idle CPU over ${seconds} s, stat (% of a core)`]: (((after.ticks - before.ticks) / clockTicks / seconds) * 100).toFixed(3),
    'idle CPU, schedstat (% of a core)': (((after.ns - before.ns) / 1e9 / seconds) * 100).toFixed(4),
  };
}

const rows = [];
for (const mode of modes) rows.push(await measure(mode));
console.log(`${presses} presses per mode; idle span ${idleSeconds} s`);
console.table(rows);

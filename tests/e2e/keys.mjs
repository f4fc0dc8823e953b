// The global shortcut seen from outside: real key presses through xdotool,
// another program holding a combination, and a watch on key presses and on
// one window being unmapped and mapped again. Used by the shortcut's tests
// and its benchmark.
import { spawn, execFileSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const holdChordTool = process.env.PELT_HOLD_CHORD ?? resolve('build/tests/e2e/pelt-hold-chord');
export const windowWatchTool = process.env.PELT_WINDOW_WATCH ?? resolve('build/tests/e2e/pelt-window-watch');

function lines(child) {
  const queue = [];
  const waiting = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (waiting.length > 0) waiting.shift()(line);
    else queue.push(line);
  });
  child.on('exit', () => { while (waiting.length > 0) waiting.shift()(null); });
  return () => (queue.length > 0 ? Promise.resolve(queue.shift()) : new Promise((done) => waiting.push(done)));
}

function exited(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => child.on('exit', done));
}

// Another program holds `chord` ("ctrl+alt+g") until released.
export async function holdChord(chord) {
  const child = spawn(holdChordTool, [chord], { stdio: ['pipe', 'pipe', 'inherit'] });
  const next = lines(child);
  const first = await next();
  if (first !== 'holding') throw new Error(`could not hold ${chord}: ${first}`);
  return {
    async release() {
      child.stdin.end();
      await exited(child);
    },
  };
}

// Records every key press on the display and every unmap and map of window
// `id`, stamped in microseconds on one monotonic clock.
export async function watchWindow(id) {
  const child = spawn(windowWatchTool, [String(id)], { stdio: ['ignore', 'pipe', 'inherit'] });
  const next = lines(child);
  if ((await next()) !== 'ready') throw new Error('the window watch did not start');
  const events = [];
  (async () => {
    for (let line = await next(); line !== null; line = await next()) {
      const [kind, at, key] = line.split(' ');
      events.push({ kind, at: Number(at), key: key === undefined ? undefined : Number(key) });
    }
  })();
  return {
    events,
    // How many events of `kind` have come; the lines still in the pipe are
    // read first.
    async count(kind) {
      await sleep(150);
      return events.filter((event) => event.kind === kind).length;
    },
    async stop() {
      child.kill('SIGTERM');
      await exited(child);
    },
  };
}

export function isMapped(id) {
  try {
    return /Map State: IsViewable/.test(execFileSync('xwininfo', ['-id', String(id)], { encoding: 'utf8' }));
  } catch {
    return false;
  }
}

function xdotool(...args) {
  execFileSync('xdotool', args, { stdio: 'ignore' });
}

// A quick press and release of a chord, the way a user taps it.
export function tap(chord) {
  xdotool('key', chord);
}

// Keys held down together for `ms`, then released in reverse order.
export async function hold(keys, ms) {
  xdotool('keydown', ...keys);
  await sleep(ms);
  xdotool('keyup', ...[...keys].reverse());
}

// Helpers for driving the real program on the virtual desktop that
// with-desktop.sh provides: launching it with a private profile, finding its
// windows and reading their state the way a window manager sees them.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const SHELL_TITLE = 'Pelt · 青舟';
export const binary = process.env.PELT_BINARY ?? resolve('build/app/pelt');

// A fresh user: home, settings, data and runtime folders of its own.
export function makeProfile() {
  const root = mkdtempSync(join(tmpdir(), 'pelt-e2e-'));
  const dirs = {
    root,
    config: join(root, 'config'),
    data: join(root, 'data'),
    runtime: join(root, 'run'),
  };
  for (const dir of [dirs.config, dirs.data, dirs.runtime]) mkdirSync(dir, { recursive: true });
  chmodSync(dirs.runtime, 0o700);
  dirs.settingsFolder = join(dirs.config, 'app.ferrow.desktop');
  dirs.env = {
    ...process.env,
    HOME: root,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_RUNTIME_DIR: dirs.runtime,
    XDG_CACHE_HOME: join(root, 'cache'),
  };
  // The engine's helper processes may still be writing caches for a moment
  // after the program has ended.
  dirs.remove = () => {
    try {
      rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch {}
  };
  return dirs;
}

// Starts the program; `exited` settles with its exit code. `through` is a
// command that execs the program in its own process (so the pid stays the
// program's), e.g. to run it in a mount namespace of its own.
export function launch(profile, args = [], extraEnv = {}, through = []) {
  const [command, ...prefix] = [...through, binary];
  const child = spawn(command, [...prefix, ...args], { env: { ...profile.env, ...extraEnv }, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  let stdout = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  child.stdout.on('data', (chunk) => { stdout += chunk; });
  const exited = new Promise((done) => child.on('exit', (code, signal) => done(code ?? signal)));
  return { child, exited, stderr: () => stderr, stdout: () => stdout, pid: child.pid };
}

export async function stop(run) {
  if (run.child.exitCode !== null || run.child.signalCode !== null) return run.exited;
  run.child.kill('SIGTERM');
  const code = await Promise.race([run.exited, sleep(10000).then(() => 'timeout')]);
  if (code === 'timeout') run.child.kill('SIGKILL');
  return code;
}

export async function waitFor(what, check, timeout = 15000, every = 100) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}

function run(command, args) {
  try {
    return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return '';
  }
}

// Visible top-level windows whose title is exactly `title`, of one process
// or of any.
export function windowsNamed(title, pid) {
  const filter = pid === undefined ? [] : ['--pid', String(pid)];
  const ids = run('xdotool', ['search', '--onlyvisible', ...filter, '--name', '.']).split('\n').filter(Boolean);
  return ids.filter((id) => windowTitle(id) === title);
}

// Starts the program for `profile` (a fresh one unless given) and waits for
// its shell window, the one titled SHELL_TITLE: the first-run form, or no
// site yet. `close()` stops the program and removes the profile, and
// answers the program's exit code; a start that shows no window does both
// before it fails.
export async function startShell({ profile = makeProfile(), args = [], env = {} } = {}) {
  const run = launch(profile, args, env);
  const close = async () => {
    const code = await stop(run);
    profile.remove();
    return code;
  };
  try {
    const [id] = await waitFor('the shell window', () => {
      const ids = windowsNamed(SHELL_TITLE, run.pid);
      return ids.length > 0 && ids;
    });
    return { profile, run, id, close };
  } catch (error) {
    await close();
    throw error;
  }
}

export function windowTitle(id) {
  const match = run('xprop', ['-id', id, '_NET_WM_NAME']).match(/= "(.*)"\s*$/s);
  return match ? JSON.parse(`"${match[1]}"`) : null;
}

export function geometry(id) {
  const out = run('xdotool', ['getwindowgeometry', '--shell', id]);
  const value = (key) => Number(out.match(new RegExp(`^${key}=(-?\\d+)`, 'm'))?.[1]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

export function wmState(id) {
  return run('xprop', ['-id', id, '_NET_WM_STATE']);
}

export function property(id, name) {
  return run('xprop', ['-id', id, name]);
}

export function activeWindow() {
  const match = run('xprop', ['-root', '_NET_ACTIVE_WINDOW']).match(/window id # (0x[0-9a-f]+)/);
  return match ? Number(match[1]) : null;
}

export function screenSize() {
  const match = run('xdpyinfo', []).match(/dimensions:\s+(\d+)x(\d+)/);
  return { width: Number(match[1]), height: Number(match[2]) };
}

export function xdotool(...args) {
  return run('xdotool', args);
}

export function wmctrl(...args) {
  return run('wmctrl', args);
}

export function screenshot(path) {
  execFileSync('/usr/bin/import', ['-window', 'root', path]);
  return path;
}

// The colour at (x, y) of a PNG as [r, g, b].
export function pixel(path, x, y) {
  const out = execFileSync('/usr/bin/convert', [path, '-format', `%[fx:int(255*p{${x},${y}}.r)],%[fx:int(255*p{${x},${y}}.g)],%[fx:int(255*p{${x},${y}}.b)]`, 'info:'], { encoding: 'utf8' });
  return out.trim().split(',').map(Number);
}

// How many pixels of a PNG are within `fuzz` percent of the colour `rgb`.
export function countColour(path, rgb, fuzz = 12) {
  const colour = `rgb(${rgb.join(',')})`;
  const out = execFileSync('/usr/bin/convert', [path, '-fuzz', `${fuzz}%`, '-fill', 'black', '+opaque', colour,
    '-fill', 'white', '-opaque', colour, '-format', '%[fx:round(mean*w*h)]', 'info:'], { encoding: 'utf8' });
  return Number(out.trim());
}

// How many pixels of a PNG's `region` ({ x, y, width, height }) are darker
// than middle grey.
export function countDark(path, region) {
  const out = execFileSync('/usr/bin/convert', [path, '-crop', `${region.width}x${region.height}+${region.x}+${region.y}`,
    '+repage', '-colorspace', 'gray', '-threshold', '50%', '-negate', '-format', '%[fx:round(mean*w*h)]', 'info:'], { encoding: 'utf8' });
  return Number(out.trim());
}

export function near(colour, expected, tolerance = 6) {
  return colour.every((channel, i) => Math.abs(channel - expected[i]) <= tolerance);
}

// Waits until the screen shows `rgb` at the point `where()` answers (asked
// afresh each time, as it may follow the window's geometry); answers the
// path of the screenshot that showed it. For what only the pixels tell:
// a page painted, a layout after a resize.
export async function waitForColour(what, path, where, rgb, timeout = 15000) {
  return waitFor(what, () => {
    const [x, y] = where();
    const shot = screenshot(path);
    return near(pixel(shot, x, y), rgb) && shot;
  }, timeout, 250);
}

export const artifacts = process.env.PELT_ARTIFACTS ?? join(tmpdir(), 'pelt-e2e-artifacts');
mkdirSync(artifacts, { recursive: true });

// Waits until a screenshot passes `check` (given the screenshot's path);
// answers that path. For what only the whole picture tells: a dialog drawn,
// a field's ring, a patch of a colour.
export async function waitForShot(what, path, check, timeout = 15000) {
  return waitFor(what, () => {
    const shot = screenshot(path);
    return check(shot) && shot;
  }, timeout, 250);
}

// The run's exit code if it ends within `ms`, else 'still running'.
export function exitWithin(run, ms) {
  return Promise.race([run.exited, sleep(ms).then(() => 'still running')]);
}

// Waits until window `id` shows something drawn on its face: dark and light
// pixels both (text on a background), where a window not yet painted is one
// flat colour. Answers the screenshot.
export async function waitForWindowDrawn(what, id, path) {
  return waitForShot(what, path, (shot) => {
    const { x, y, width, height } = geometry(id);
    if (!(width > 0 && height > 0)) return false;
    const dark = countDark(shot, { x: Math.max(x, 0), y: Math.max(y, 0), width, height });
    return dark > 0 && dark < width * height;
  });
}

// The first-run form (the shell page with no site saved), at the window's
// first size, in the light theme. Until the page has painted, the window
// shows a drawn stand-in in the page's background colour; the form's card
// is what tells them apart.
const FORM_CARD = { at: [520, 120], colour: [0xff, 0xfe, 0xfa] };
// The address field, and its focus ring in the accent colour.
const ADDRESS_FIELD = { x: 320, y: 290, width: 420, height: 70 };
export const ACCENT = [0x24, 0x5d, 0x47];

// The top left of window `id`'s client area, inside GTK's border.
function clientOrigin(id) {
  const { x, y, width } = geometry(id);
  const border = (width - 1040) / 2;
  return [x + border, y + border];
}

// Waits until window `id` shows the first-run form; answers the screenshot.
export function waitForFirstRunForm(id, name = 'first-run-form.png') {
  return waitForColour('the first-run form drawn', join(artifacts, name), () => {
    const [x, y] = clientOrigin(id);
    return [x + FORM_CARD.at[0], y + FORM_CARD.at[1]];
  }, FORM_CARD.colour);
}

// How many pixels of a PNG's `region` ({ x, y, width, height }) are within
// `fuzz` percent of the colour `rgb`.
export function countColourIn(path, region, rgb, fuzz = 3) {
  const colour = `rgb(${rgb.join(',')})`;
  const out = execFileSync('/usr/bin/convert', [path, '-crop', `${region.width}x${region.height}+${region.x}+${region.y}`,
    '+repage', '-fuzz', `${fuzz}%`, '-fill', 'black', '+opaque', colour, '-fill', 'white', '-opaque', colour,
    '-format', '%[fx:round(mean*w*h)]', 'info:'], { encoding: 'utf8' });
  return Number(out.trim());
}

// `region` of window `id`'s client area, in screen coordinates.
export function onClient(id, region) {
  const [x, y] = clientOrigin(id);
  return { ...region, x: x + region.x, y: y + region.y };
}

// How many pixels of the first-run form's address field show its focus ring
// in a screenshot of the screen.
export function addressRing(shot, id) {
  return countColourIn(shot, onClient(id, ADDRESS_FIELD), ACCENT);
}

// Waits until the first-run form's address field has the keyboard focus
// (its ring shows), or (focused: false) has it no longer.
export function waitForAddressField(id, { focused = true, name = 'address-field.png' } = {}) {
  return waitForShot(`the address field ${focused ? 'focused' : 'without the focus'}`, join(artifacts, name),
    (shot) => (focused ? addressRing(shot, id) > 500 : addressRing(shot, id) === 0));
}

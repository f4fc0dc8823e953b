// The wake shortcut in a Wayland session, as a sway user sets it up: a
// headless sway with Xwayland, Pelt in it through Xwayland, a native Wayland
// window (foot), and a sway binding that runs `pelt --toggle`. Pelt's own
// grab never sees a key while the native window has the focus; the
// desktop's binding brings it back. Keys come from wtype, a Wayland virtual
// keyboard: its keymap is its own, but the compositor's binding matches the
// symbols it types.
//
// Run directly with node (not `node --test`), so that a machine where sway
// cannot start ends the run with 77, which CTest counts as skipped.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { binary, launch, makeProfile, stop, waitFor } from './desktop.mjs';
import { pages, saveSettings } from './running-site.mjs';
import { startTestSite } from '../support/test-site.mjs';

const CLASS = 'app.ferrow.desktop';
const FOOT = 'pelt-e2e-foot';

// A program started for the session; `ended` settles with its exit.
function start(command, args, env) {
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  const ended = new Promise((done) => child.on('exit', (code, signal) => done(code ?? signal)));
  return { child, ended, output: () => output };
}

async function end(run) {
  if (run.child.exitCode !== null || run.child.signalCode !== null) return;
  run.child.kill('SIGTERM');
  const ended = await Promise.race([run.ended, sleep(5000).then(() => 'late')]);
  if (ended === 'late') run.child.kill('SIGKILL');
}

// sway refuses to run as root: there it runs in a user namespace of its
// own, as an ordinary user. What it makes is still root's, so the program
// it starts for the binding reaches the running Pelt's folder and socket.
function asUser(command) {
  return process.getuid() === 0
    ? ['unshare', '--user', '--map-user=1000', '--map-group=1000', ...command]
    : command;
}

// Starts sway with a configuration of the test's own; answers what its
// clients need to reach it, or why it could not start.
async function startSway(profile) {
  const quoted = `'${realpathSync(binary).replaceAll("'", `'\\''`)}'`;
  const displayFile = join(profile.root, 'display');
  const config = join(profile.root, 'sway.conf');
  writeFileSync(config, [
    'xwayland force',
    'output HEADLESS-1 resolution 1280x800',
    `exec sh -c 'printf "%s" "$DISPLAY" > ${displayFile}'`,
    `bindsym Ctrl+Alt+g exec ${quoted} --toggle`,
    // By default sway only marks a window that asks for the focus as
    // urgent: a Pelt on screen behind another window would stay behind it.
    'focus_on_window_activation focus',
    '',
  ].join('\n'));
  // Its clients, and the program its binding starts, share the profile's
  // folders, as a user's session does.
  const env = { ...profile.env };
  for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'SWAYSOCK', 'I3SOCK']) delete env[name];
  Object.assign(env, {
    WLR_BACKENDS: 'headless', WLR_LIBINPUT_NO_DEVICES: '1', WLR_RENDERER: 'pixman',
    XDG_SESSION_TYPE: 'wayland',
  });
  const [command, ...args] = asUser(['sway', '-c', config]);
  let sway;
  try {
    sway = start(command, args, env);
    await new Promise((ready, failed) => {
      sway.child.once('spawn', ready);
      sway.child.once('error', failed);
    });
  } catch (error) {
    return { reason: `sway cannot be run: ${error.message}` };
  }
  const socket = (prefix) => readdirSync(profile.runtime).find((name) => name.startsWith(prefix) &&
    !name.endsWith('.lock'));
  try {
    await waitFor('sway with Xwayland', () => {
      if (sway.child.exitCode !== null || sway.child.signalCode !== null) throw new Error('sway ended');
      return socket('wayland-') && socket('sway-ipc.') && existsSync(displayFile) &&
        readFileSync(displayFile, 'utf8') !== '';
    }, 60000); // as long as the X desktop gets: a loaded machine starts it slowly
  } catch (error) {
    await end(sway);
    return { reason: `sway did not start (${error.message}):\n${sway.output()}` };
  }
  return {
    sway,
    env: {
      ...env,
      WAYLAND_DISPLAY: socket('wayland-'),
      SWAYSOCK: join(profile.runtime, socket('sway-ipc.')),
      DISPLAY: readFileSync(displayFile, 'utf8'),
    },
  };
}

const profile = makeProfile();
const session = await startSway(profile);
if (session.reason) {
  console.log(`# SKIP: no headless Wayland session on this machine: ${session.reason}`);
  profile.remove();
  process.exit(77);
}

function swaymsg(...args) {
  const run = spawnSync('swaymsg', args, { env: session.env, encoding: 'utf8', timeout: 5000 });
  if (run.status !== 0) throw new Error(`swaymsg ${args.join(' ')}: ${run.stdout}${run.stderr}`);
  return run.stdout;
}

// The windows sway shows, each with whether it is on screen and has the
// focus; an Xwayland window that is unmapped is no longer among them.
function views() {
  const found = [];
  const walk = (node) => {
    if (node.type === 'con' || node.type === 'floating_con') {
      if (node.app_id !== undefined || node.window_properties !== undefined) found.push(node);
    }
    for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child);
  };
  walk(JSON.parse(swaymsg('-t', 'get_tree', '--raw')));
  return found;
}

const pelt = () => views().find((view) => view.window_properties?.class === CLASS) ?? null;
const foot = () => views().find((view) => view.app_id === FOOT) ?? null;
const peltInFront = () => pelt()?.visible === true && pelt().focused === true;
const peltHidden = () => pelt() === null;

// Waits for `check`; a timeout says where the two windows were.
async function until(what, check, timeout = 10000) {
  try {
    await waitFor(what, check, timeout);
  } catch (error) {
    const where = (view) => view && { visible: view.visible, focused: view.focused, urgent: view.urgent };
    throw new Error(`${error.message}; Pelt: ${JSON.stringify(where(pelt()))}, foot: ${JSON.stringify(where(foot()))}`);
  }
}

// The chord, typed into the session; sway's binding takes it before any
// window sees it.
function pressChord() {
  const run = spawnSync('wtype', ['-M', 'ctrl', '-M', 'alt', 'g', '-m', 'alt', '-m', 'ctrl'],
    { env: session.env, encoding: 'utf8', timeout: 5000 });
  assert.equal(run.status, 0, run.stderr);
}

describe('in a headless sway session, with a binding that runs pelt --toggle', () => {
  let site;
  let run;
  let terminal;
  after(async () => {
    if (terminal) await end(terminal);
    if (run) await stop(run);
    await site?.close();
    await end(session.sway);
    profile.remove();
  });

  test('Pelt runs through Xwayland and says the shortcut works only with its focus', async () => {
    site = await startTestSite({ root: pages });
    saveSettings(profile, site.url('/click.html'));
    run = launch(profile, [], { ...session.env, GDK_BACKEND: 'x11' });
    await until('Pelt on screen, in front', peltInFront, 30000);
    // No desktop portal here and not GNOME: the start-up report says what
    // to bind, naming this build by its path (no `pelt` on PATH runs it).
    const command = `${realpathSync(binary)} --toggle`;
    await waitFor('the start-up report', () => run.stderr().includes('只在青舟的窗口有焦点时有效'), 15000);
    assert.ok(run.stderr().includes(`命令为 ${command}`), run.stderr());
  });

  test('a native Wayland window takes the focus', async () => {
    terminal = start('foot', ['--app-id', FOOT], { ...session.env, DISPLAY: '' });
    await waitFor('the foot window', () => foot() !== null, 15000);
    swaymsg(`[app_id="${FOOT}"] focus`);
    await until('foot in front', () => foot()?.focused === true && !pelt()?.focused);
  });

  test('the chord, pressed with Pelt in front, hides it; pressed in the native window, brings it back', async () => {
    swaymsg(`[class="${CLASS}"] focus`);
    await until('Pelt in front', peltInFront);
    pressChord();
    await until('Pelt hidden', peltHidden, 10000);
    swaymsg(`[app_id="${FOOT}"] focus`);
    await until('foot in front', () => foot()?.focused === true);
    assert.ok(peltHidden(), 'one press, one toggle: Pelt stays hidden');
    pressChord();
    await until('Pelt back, in front', peltInFront, 10000);
  });

  test('pressed in the native window while Pelt is on screen behind it, the chord only wakes Pelt', async () => {
    swaymsg(`[app_id="${FOOT}"] focus`);
    await until('foot in front', () => foot()?.focused === true && pelt()?.visible === true);
    pressChord();
    await until('Pelt in front', peltInFront, 10000);
    pressChord();
    await until('Pelt hidden', peltHidden, 10000);
    assert.equal(run.child.exitCode, null, 'Pelt runs on');
  });
});

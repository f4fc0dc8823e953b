// The command line of the real binary: the answers that end at once
// (--help, --version, a misused option) open no window and wake no running
// instance; --autostart writes and removes the login entry.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  SHELL_TITLE, activeWindow, binary, makeProfile, property, startShell, waitFor, waitForFirstRunForm, windowsNamed,
  wmState, xdotool,
} from './desktop.mjs';
import { isMapped } from './keys.mjs';

const VERSION = /^Pelt \d+\.\d+\.\d+\n$/;
const ENTRY = 'app.ferrow.desktop.desktop';

// Runs the program to its end with `env`; no display unless one is given,
// so anything that started the toolkit would fail.
function answer(program, args, env) {
  const run = spawnSync(program, args, {
    env: { ...env, DISPLAY: '', WAYLAND_DISPLAY: '' }, encoding: 'utf8', timeout: 10000,
  });
  return { code: run.status, out: run.stdout, err: run.stderr };
}

// The process running `program`, by the kernel's record of its file.
function processOf(program) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === program) return Number(entry);
    } catch {}
  }
  return null;
}

function commandLine(pid) {
  return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').slice(0, -1);
}

function validate(file) {
  return spawnSync('desktop-file-validate', [file], { encoding: 'utf8' });
}

describe('answers that end at once', () => {
  let profile;
  before(() => { profile = makeProfile(); });
  after(() => profile.remove());

  const cases = [
    { args: ['--help'], out: /^用法：pelt \[选项\]\n[^]*--autostart on[^]*--background/ },
    { args: ['-h'], out: /^用法：pelt/ },
    { args: ['--version'], out: VERSION },
    // The questions win over everything else on the line.
    { args: ['--background', '--version'], out: VERSION },
    { args: ['--autostart', 'on', '--help'], out: /^用法：pelt/ },
    { args: ['--some', 'argument', '--version', '--help'], out: VERSION },
  ];
  for (const { args, out } of cases) {
    test(`pelt ${args.join(' ')} prints and ends with 0, without a display`, () => {
      const run = answer(binary, args, profile.env);
      assert.equal(run.code, 0, run.err);
      assert.match(run.out, out);
      assert.equal(run.err, '');
    });
  }

  test('nothing was written: no login entry, no settings', () => {
    assert.equal(existsSync(join(profile.config, 'autostart')), false);
    assert.equal(existsSync(profile.settingsFolder), false);
  });

  test('a wrong --autostart value is refused with 2 and a hint', () => {
    for (const args of [['--autostart'], ['--autostart', 'yes'], ['--autostart=']]) {
      const run = answer(binary, args, profile.env);
      assert.equal(run.code, 2, args.join(' '));
      assert.equal(run.out, '');
      assert.match(run.err, /--autostart 只接受 on 或 off\n用 pelt --help 查看用法。/);
    }
    assert.equal(existsSync(join(profile.config, 'autostart')), false);
  });
});

describe('with another instance running', () => {
  let shell;
  before(async () => {
    shell = await startShell();
    await waitForFirstRunForm(shell.id);
  });
  after(() => shell?.close());

  test('its window carries the class and application id the desktop entry names', () => {
    const entry = readFileSync(join(dirname(dirname(binary)), 'packaging', 'app.ferrow.desktop.desktop'), 'utf8');
    const wmClass = entry.match(/^StartupWMClass=(.*)$/m)[1];
    assert.equal(wmClass, 'app.ferrow.desktop');
    assert.match(property(shell.id, 'WM_CLASS'), new RegExp(`= "${wmClass}", "${wmClass}"\n$`));
    assert.match(property(shell.id, '_GTK_APPLICATION_ID'), /= "app\.ferrow\.desktop"\n$/);
  });

  test('--help and --version answer and leave its window minimised', async () => {
    xdotool('windowminimize', '--sync', shell.id);
    await waitFor('minimised', () => /HIDDEN/.test(wmState(shell.id)));
    for (const [args, out] of [[['--help'], /^用法：pelt/], [['--version'], VERSION]]) {
      const second = spawnSync(binary, args, { env: shell.profile.env, encoding: 'utf8', timeout: 10000 });
      assert.equal(second.status, 0, second.stderr);
      assert.match(second.stdout, out);
    }
    // Time for the window to come up, were it woken.
    await sleep(1500);
    assert.match(wmState(shell.id), /HIDDEN/, 'not woken');
    assert.equal(windowsNamed(SHELL_TITLE).length, 0, 'no window on screen');
  });
});

// The verbs a desktop's own shortcut settings run: they reach the running
// instance through the single-instance channel and end with 0.
describe('--toggle and --show', () => {
  const inFront = (id) => isMapped(id) && activeWindow() === Number(id);
  const shownInFront = (id) => waitFor('the window shown in front', () => inFront(id), 3000, 20);
  const hidden = (id) => waitFor('the window hidden', () => !isMapped(id), 3000, 20);

  test('with Pelt running: --toggle hides the window in front and brings it back, --show only wakes', async () => {
    const shell = await startShell();
    const { profile, run, id } = shell;
    try {
      await shownInFront(id);
      await waitForFirstRunForm(id);
      const send = (verb) => {
        const second = spawnSync(binary, [verb], { env: profile.env, encoding: 'utf8', timeout: 15000 });
        assert.equal(second.status, 0, `${verb}: ${second.stderr}`);
        assert.equal(second.stdout, '');
      };
      send('--toggle');
      await hidden(id);
      assert.equal(windowsNamed(SHELL_TITLE).length, 0, 'nothing of it on screen');
      send('--toggle');
      await shownInFront(id);
      // A wake never hides the window in front.
      send('--show');
      // Time for the window to go, were --show to toggle.
      await sleep(600);
      assert.ok(inFront(id), 'still in front after --show');
      send('--toggle');
      await hidden(id);
      send('--show');
      await shownInFront(id);
      // Minimised is not in front: the toggle restores it.
      xdotool('windowminimize', '--sync', id);
      await waitFor('minimised', () => /HIDDEN/.test(wmState(id)));
      send('--toggle');
      await waitFor('restored and in front', () => !/HIDDEN/.test(wmState(id)) && activeWindow() === Number(id));
      assert.equal(run.child.exitCode, null, 'the running instance runs on');
      assert.equal(windowsNamed(SHELL_TITLE).length, 1, 'no second window');
    } finally {
      await shell.close();
    }
  });

  for (const verb of ['--toggle', '--show']) {
    test(`with nothing running, ${verb} starts Pelt shown`, async () => {
      const shell = await startShell({ args: [verb] });
      try {
        await shownInFront(shell.id);
        assert.equal(shell.run.child.exitCode, null, 'it stays running');
      } finally {
        await shell.close();
      }
    });
  }
});

describe('the login entry', () => {
  const cases = [
    { name: 'in ~/.config/autostart when XDG_CONFIG_HOME is not set', configHome: () => undefined,
      folder: (p) => join(p.root, '.config', 'autostart') },
    { name: 'in $XDG_CONFIG_HOME/autostart', configHome: (p) => p.config,
      folder: (p) => join(p.config, 'autostart') },
  ];
  for (const { name, configHome, folder } of cases) {
    test(`--autostart on, then off: ${name}`, () => {
      const profile = makeProfile();
      try {
        const env = { ...profile.env, XDG_CONFIG_HOME: configHome(profile) };
        if (env.XDG_CONFIG_HOME === undefined) delete env.XDG_CONFIG_HOME;
        const file = join(folder(profile), ENTRY);

        const on = answer(binary, ['--autostart', 'on'], env);
        assert.equal(on.code, 0, on.err);
        assert.equal(on.out, `已开启登录时启动：登录后青舟将在后台启动（${file}）\n`);
        const validated = validate(file);
        assert.equal(validated.status, 0, validated.stdout + validated.stderr);
        const text = readFileSync(file, 'utf8');
        assert.match(text, new RegExp(`^Exec=${binary.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} --background$`, 'm'));
        assert.match(text, /^Icon=app\.ferrow\.desktop$/m);

        // On again replaces the entry; there is still exactly one.
        assert.equal(answer(binary, ['--autostart=on'], env).code, 0);
        assert.equal(validate(file).status, 0);

        const off = answer(binary, ['--autostart', 'off'], env);
        assert.equal(off.code, 0, off.err);
        assert.equal(off.out, `已关闭登录时启动：已删除 ${file}\n`);
        assert.equal(existsSync(file), false);

        const again = answer(binary, ['--autostart', 'off'], env);
        assert.equal(again.code, 0, again.err);
        assert.equal(again.out, `登录时启动本来就没有开启（${file} 不存在）\n`);
      } finally {
        profile.remove();
      }
    });
  }

  test('a program in a folder with quotes, dollars and brackets is started by the entry', async () => {
    const profile = makeProfile();
    try {
      const odd = join(profile.root, 'my "apps" $HOME (x) \\`');
      mkdirSync(odd);
      const program = join(odd, 'pelt');
      copyFileSync(binary, program);
      execFileSync('chmod', ['+x', program]);
      const on = answer(program, ['--autostart', 'on'], profile.env);
      assert.equal(on.code, 0, on.err);
      const file = join(profile.config, 'autostart', ENTRY);
      const validated = validate(file);
      assert.equal(validated.status, 0, validated.stdout + validated.stderr);
      // The session reads the entry back with GLib, as gio does: the
      // program that starts is the copy in the odd folder.
      const launched = spawnSync('gio', ['launch', file], { env: profile.env, encoding: 'utf8', timeout: 10000 });
      assert.equal(launched.status, 0, launched.stderr);
      const pid = await waitFor('the copy running', () => processOf(program));
      assert.deepEqual(commandLine(pid), [program, '--background']);
      // No saved site: the window shows.
      await waitFor('its window', () => windowsNamed(SHELL_TITLE, pid).length > 0);
      process.kill(pid, 'SIGTERM');
      await waitFor('the copy ended', () => processOf(program) === null);
    } finally {
      profile.remove();
    }
  });
});

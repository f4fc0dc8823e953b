// The window opens whole: recorded frame by frame from the start, every
// frame that shows the window shows its bar with the title and the window
// buttons, in the theme the site had the last time, over a site area in
// that theme.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  artifacts, countColour, geometry, launch, makeProfile, stop, waitFor, waitForShot, windowTitle, windowsNamed, wmState,
  xdotool,
} from './desktop.mjs';
import { BAR, CLIENT_WIDTH, DARK_BAR, OVERLAY_TITLE, pages, saveSettings, shellWindow } from './running-site.mjs';
import { startTestSite } from '../support/test-site.mjs';

const framesTool = process.env.PELT_FRAMES ?? resolve('build/tests/e2e/pelt-frames');
const BUTTON = 44;

// Grabs of the screen every `every` ms, each one that differs from the
// last kept as a PPM file.
async function recordFrames(every = 25) {
  const folder = mkdtempSync(join(tmpdir(), 'pelt-frames-'));
  const child = spawn(framesTool, [folder, String(every)], { stdio: ['pipe', 'pipe', 'inherit'] });
  await new Promise((ready, failed) => {
    createInterface({ input: child.stdout }).once('line', ready);
    child.once('exit', () => failed(new Error('the frame recorder ended early')));
  });
  const exited = new Promise((done) => child.on('exit', done));
  return {
    folder,
    async stop() {
      child.stdin.end();
      await exited;
      return readdirSync(folder).filter((name) => name.endsWith('.ppm')).sort()
        .map((name) => join(folder, name));
    },
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}

function readPpm(path) {
  const bytes = readFileSync(path);
  const header = bytes.subarray(0, 64).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  const width = Number(header[1]);
  const at = header[0].length;
  return {
    width,
    rgb(x, y) {
      const i = at + (y * width + x) * 3;
      return [bytes[i], bytes[i + 1], bytes[i + 2]];
    },
  };
}

const lightness = ([r, g, b]) => (r + g + b) / 3;
const differs = (a, b) => a.some((channel, i) => Math.abs(channel - b[i]) > 24);

// How many pixels of the rectangle are light, as the bar's ink is in the
// dark theme.
function lightPixels(frame, x0, y0, width, height) {
  let count = 0;
  for (let y = y0; y < y0 + height; y++) {
    for (let x = x0; x < x0 + width; x++) if (lightness(frame.rgb(x, y)) > 90) count++;
  }
  return count;
}

// The share of the client area's sample points that differ from `before`.
function shownShare(frame, before, client) {
  let shown = 0;
  let all = 0;
  for (let y = client.y; y < client.y + 600; y += 20) {
    for (let x = client.x; x < client.x + CLIENT_WIDTH; x += 20) {
      all++;
      if (differs(frame.rgb(x, y), before.rgb(x, y))) shown++;
    }
  }
  return shown / all;
}

// What is wrong with the bar in `frame`, or null.
function barProblem(frame, client) {
  const { x, y } = client;
  for (const at of [x + 300, x + 600, x + CLIENT_WIDTH - 5 * BUTTON]) {
    const colour = frame.rgb(at, y + 6);
    if (differs(colour, DARK_BAR)) return `the bar at x=${at - x} is ${colour}, not the dark bar`;
  }
  const names = ['close', 'maximise', 'minimise', 'settings'];
  for (const [cell, name] of names.entries()) {
    const left = x + CLIENT_WIDTH - BUTTON * (cell + 1);
    const ink = lightPixels(frame, left + 6, y + 6, BUTTON - 12, BAR - 12);
    if (ink < 8) return `no ${name} button (${ink} light pixels in its place)`;
  }
  const title = lightPixels(frame, x + 40, y + 8, 260, BAR - 16);
  if (title < 20) return `no title (${title} light pixels in its place)`;
  return null;
}

// What is wrong with the site area under the bar in `frame`, or null: a
// site remembered dark never flashes a light page before its own paints.
// The points are clear of the page's one line of text.
function siteAreaProblem(frame, client) {
  const { x, y } = client;
  for (const [dx, dy] of [[200, 200], [CLIENT_WIDTH / 2, 400], [CLIENT_WIDTH - 200, 550]]) {
    const colour = frame.rgb(x + dx, y + dy);
    if (lightness(colour) > 90) return `the site area at (${dx}, ${dy}) is light: ${colour}`;
  }
  return null;
}

test('a second start with a saved dark site shows the dark bar whole and no light page in every frame', async () => {
  const site = await startTestSite({ root: pages });
  const profile = makeProfile();
  const lookFile = join(profile.data, 'app.ferrow.desktop', 'look.json');
  let recorder = null;
  try {
    saveSettings(profile, site.url('/theme-dark.html'));
    // The first start learns the site's look.
    const first = launch(profile);
    try {
      await waitFor('the site\'s look kept', () => {
        if (!existsSync(lookFile)) return false;
        const look = JSON.parse(readFileSync(lookFile, 'utf8'));
        return look.theme === 'dark' && look.title === 'Dark site, later';
      }, 20000);
    } finally {
      await stop(first);
    }

    // The recorder has its first frame, the screen before the start, once
    // it is ready.
    recorder = await recordFrames();
    const run = launch(profile);
    let client;
    let frames;
    try {
      const id = await waitFor('the shell window', () => shellWindow(run.pid), 20000, 20);
      await waitFor('the site\'s later title', () => windowTitle(id) === 'Dark site, later', 20000);
      // The recording goes on a while with the bar's page shown, for any
      // late flash of another look.
      await sleep(1500);
      const g = geometry(id);
      const border = (g.width - CLIENT_WIDTH) / 2;
      client = { x: g.x + border, y: g.y + border };
    } finally {
      frames = await recorder.stop();
      await stop(run);
    }

    assert.ok(frames.length >= 2, `frames recorded: ${frames.length}`);
    const before = readPpm(frames[0]);
    let shown = 0;
    for (const path of frames.slice(1)) {
      const frame = readPpm(path);
      if (shownShare(frame, before, client) < 0.3) continue;
      shown++;
      const problem = barProblem(frame, client) ?? siteAreaProblem(frame, client);
      if (problem) {
        const kept = join(artifacts, 'first-frame-failed.png');
        execFileSync('/usr/bin/convert', [path, kept]);
        assert.fail(`frame ${shown} of the window (${path}): ${problem}; kept as ${kept}`);
      }
    }
    assert.ok(shown >= 2, `frames that show the window: ${shown}`);
    execFileSync('/usr/bin/convert', [frames.find((p) => shownShare(readPpm(p), before, client) >= 0.3), join(artifacts, 'first-frame.png')]);
  } finally {
    recorder?.remove();
    await site.close();
    profile.remove();
  }
});

// The engine's web page processes started for run `pid`: its descendants.
function pageProcesses(pid) {
  const table = execFileSync('ps', ['-eo', 'pid=,ppid=,comm='], { encoding: 'utf8' })
    .trim().split('\n').map((line) => line.trim().split(/\s+/));
  const family = new Set([String(pid)]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [child, parent] of table) {
      if (family.has(parent) && !family.has(child)) { family.add(child); grew = true; }
    }
  }
  return table.filter(([child, , name]) => family.has(child) && /^WebKitWebProces/.test(name))
    .map(([child]) => Number(child));
}

// Starts the program on the click page with the web page processes held
// stopped from its first moment, so that neither the bar's page nor the
// site paints and the drawn bar stays, as on a machine slow to start them;
// runs `body` with the window, then lets them go. The drawn bar gives way
// to the page 8 s after the start at the latest, whether the page has
// painted or not: each body does a few steps only.
async function withDrawnBar(body) {
  const site = await startTestSite({ root: pages });
  const profile = makeProfile();
  let run = null;
  const held = new Set();
  const hold = () => {
    for (const pid of pageProcesses(run.pid)) {
      if (held.has(pid)) continue;
      try {
        process.kill(pid, 'SIGSTOP');
        held.add(pid);
      } catch {} // gone already
    }
  };
  let holding = null;
  const release = () => {
    clearInterval(holding);
    for (const pid of held) {
      try { process.kill(pid, 'SIGCONT'); } catch {}
    }
    held.clear();
  };
  try {
    saveSettings(profile, site.url('/click.html'));
    run = launch(profile);
    holding = setInterval(hold, 20);
    const id = await waitFor('the shell window', () => shellWindow(run.pid), 20000, 20);
    hold();
    // The client area's left, top and width; none of GTK's border when
    // maximised.
    const client = () => {
      const g = geometry(id);
      const edge = /MAXIMIZED/.test(wmState(id)) ? 0 : (g.width - CLIENT_WIDTH) / 2;
      return { x: g.x + edge, y: g.y + edge, width: g.width - 2 * edge, g };
    };
    const pointAt = (fromRight) => {
      const c = client();
      xdotool('mousemove', '--sync', String(c.x + c.width - fromRight), String(c.y + 20));
    };
    await body({ id, run, client, pointAt, release });
  } finally {
    release();
    if (run) await stop(run);
    await site.close();
    profile.remove();
  }
}

const MAXIMISE = BUTTON * 1.5;
const MINIMISE = BUTTON * 2.5;
const CLOSE = BUTTON * 0.5;

test('the drawn bar maximises and restores, by its button and a double click on its title', async () => {
  await withDrawnBar(async ({ id, client, pointAt }) => {
    pointAt(MAXIMISE);
    xdotool('click', '1');
    await waitFor('maximised', () => /MAXIMIZED_HORZ/.test(wmState(id)));
    const c = client();
    xdotool('mousemove', '--sync', String(c.x + 300), String(c.y + 20));
    xdotool('click', '--repeat', '2', '--delay', '80', '1');
    await waitFor('restored', () => !/MAXIMIZED_HORZ/.test(wmState(id)));
  });
});

test('the drawn bar\'s title moves the window; its minimise button minimises', async () => {
  await withDrawnBar(async ({ id, client, pointAt }) => {
    // Dragged by the title, toward the screen's middle.
    const before = client();
    const [dx, dy] = [before.g.x > 80 ? -60 : 60, before.g.y > 60 ? -40 : 40];
    xdotool('mousemove', '--sync', String(before.x + 300), String(before.y + 20));
    xdotool('mousedown', '1');
    for (let step = 1; step <= 5; step++) {
      xdotool('mousemove', '--sync', String(before.x + 300 + (dx * step) / 5), String(before.y + 20 + (dy * step) / 5));
      await sleep(50);
    }
    xdotool('mouseup', '1');
    await waitFor('the window moved', () => {
      const g = geometry(id);
      return Math.abs(g.x - before.g.x - dx) <= 2 && Math.abs(g.y - before.g.y - dy) <= 2;
    });
    pointAt(MINIMISE);
    xdotool('click', '1');
    await waitFor('minimised', () => /HIDDEN/.test(wmState(id)));
  });
});

test('the drawn bar\'s close button turns red under the pointer and asks once the page runs', async () => {
  await withDrawnBar(async ({ run, pointAt, release }) => {
    pointAt(CLOSE);
    await waitForShot('the close button red under the pointer', join(artifacts, 'drawn-bar-close-hover.png'),
      (shot) => countColour(shot, [0xba, 0x35, 0x40], 4) > BUTTON * 30);
    xdotool('click', '1');
    // The click is the drawn bar's: the pages stay held until it has
    // surely reached the program.
    await sleep(300);
    release();
    await waitFor('the close confirmation', () => windowsNamed(OVERLAY_TITLE, run.pid).length === 1, 20000);
    assert.equal(run.child.exitCode, null);
  });
});

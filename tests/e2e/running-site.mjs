// A running program with a saved site from the local test website: the
// set-up most end-to-end tests share.
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startTestSite } from '../support/test-site.mjs';
import { installDefaultBrowser } from '../support/default-browser/index.mjs';
import {
  artifacts, geometry, launch, makeProfile, near, pixel, property, screenshot, stop, waitFor, windowTitle, xdotool,
} from './desktop.mjs';

export const pages = join(dirname(fileURLToPath(import.meta.url)), 'pages');
export const CLIENT_WIDTH = 1040;
export const BAR = 40;
export const DARK_BAR = [0x1d, 0x20, 0x1f];
export const OVERLAY_TITLE = '青舟弹窗';
// The test pages' click targets (#cde), at (20, 20) and below.
export const TARGET = [0xcc, 0xdd, 0xee];

export function saveSettings(profile, url, more = {}) {
  mkdirSync(profile.settingsFolder, { recursive: true });
  writeFileSync(join(profile.settingsFolder, 'settings.json'),
    JSON.stringify({ url, shortcut: 'Ctrl+Alt+G', keys: [17, 18, 71], ...more }));
}

// xdotool's --pid also lets through windows that name no process at all
// (a tray host's bar, for one): the window's own _NET_WM_PID decides.
export function shellWindow(pid) {
  const ids = xdotool('search', '--onlyvisible', '--pid', String(pid), '--name', '.').split('\n').filter(Boolean);
  return ids.find((id) => property(id, '_NET_WM_PID').endsWith(`= ${pid}\n`) &&
    ![null, OVERLAY_TITLE].includes(windowTitle(id))) ?? null;
}

// A running program with `path` of the test site as its saved address.
// `root` is the folder the site serves: these tests' pages, or another's.
// `prepare` runs once the site listens, before the program starts, given
// { site, profile } (to write files of the profile that name the site).
export async function showSite(path, {
  browser = 'record', env = {}, profile = makeProfile(), settings = {}, root = pages, prepare,
} = {}) {
  const site = await startTestSite({ root });
  let defaultBrowser = null;
  const extraEnv = { ...env };
  if (browser === 'record') {
    defaultBrowser = installDefaultBrowser({ configHome: profile.config, dataHome: profile.data });
  } else if (browser === 'none') {
    // The system's own data folders, less its applications: no program
    // handles http or https, so the launch fails.
    const share = join(profile.root, 'system-share');
    mkdirSync(share, { recursive: true });
    for (const folder of ['glib-2.0', 'icons', 'mime', 'themes', 'fonts', 'X11']) {
      try { symlinkSync(join('/usr/share', folder), join(share, folder)); } catch {}
    }
    extraEnv.XDG_DATA_DIRS = share;
  }
  saveSettings(profile, site.url(path), settings);
  prepare?.({ site, profile });
  const run = launch(profile, [], extraEnv);
  const id = await waitFor('the shell window', () => shellWindow(run.pid));
  const title = () => windowTitle(id);
  const client = () => {
    const g = geometry(id);
    const border = (g.width - CLIENT_WIDTH) / 2;
    return { x: g.x + border, y: g.y + border };
  };
  // Clicks a point of the site view, in page coordinates.
  const click = (x, y, button = 1) => {
    const origin = client();
    xdotool('mousemove', '--sync', String(origin.x + x), String(origin.y + BAR + y));
    xdotool('click', String(button));
  };
  // Waits until the point (x, y) of the site view, in page coordinates,
  // shows `colour` (an [r, g, b], or a test of one): the page is on the
  // screen and takes the pointer there.
  const waitForDrawn = (x, y, colour, what = `the page drawn at ${x},${y}`) => waitFor(what, () => {
    const origin = client();
    const shot = screenshot(join(artifacts, 'page-drawn.png'));
    const seen = pixel(shot, origin.x + x, origin.y + BAR + y);
    return typeof colour === 'function' ? colour(seen) : near(seen, colour);
  }, 15000, 200);
  const close = async () => {
    await stop(run);
    await site.close();
    defaultBrowser?.remove?.();
    profile.remove();
  };
  return { profile, site, defaultBrowser, run, id, title, click, client, waitForDrawn, close };
}


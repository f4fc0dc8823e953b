// The files the program keeps, end to end: what a killed run's store left
// behind goes at the next start, and a store that cannot be written (a
// full disk) is said on screen once and on the error stream every time.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startTestSite } from '../support/test-site.mjs';
import {
  activeWindow, artifacts, launch, makeProfile, stop, waitFor, waitForWindowDrawn, windowTitle, windowsNamed,
  xdotool,
} from './desktop.mjs';
import { CLIENT_WIDTH, pages, saveSettings, shellWindow } from './running-site.mjs';

const key = (chord) => xdotool('key', '--clearmodifiers', chord);
// browse.html's title carries its width in CSS pixels, which the zoom changes.
const width = (id) => Number(windowTitle(id)?.split(' ')[2]);
const count = (text, part) => text.split(part).length - 1;

// A command that runs the program with `folder` as a small file system of
// its own that is full: every store there fails for want of space. The
// superuser mounts in a mount namespace; anyone else in a user namespace
// too, as its root.
function fullFolder(folder) {
  const namespaces = process.getuid() === 0 ? ['--mount'] : ['--user', '--map-root-user', '--mount'];
  return ['unshare', ...namespaces, 'sh', '-c',
    'mount -t tmpfs -o size=256k tmpfs "$0" && { cat /dev/zero >"$0/filler" 2>/dev/null; exec "$@"; }',
    folder];
}

async function withSite(run) {
  const profile = makeProfile();
  const site = await startTestSite({ root: pages });
  saveSettings(profile, site.url('/browse.html'));
  try {
    await run(profile);
  } finally {
    await site.close();
    profile.remove();
  }
}

describe('the files the program keeps', () => {
  test('what interrupted stores left goes at the next start; nothing else does', () => withSite(async (profile) => {
    const data = join(profile.data, 'app.ferrow.desktop');
    mkdirSync(data, { recursive: true });
    mkdirSync(join(profile.config, 'autostart'), { recursive: true });
    const hourAgo = new Date(Date.now() - 3600 * 1000);
    const now = new Date();
    const files = [
      { folder: profile.settingsFolder, name: '.tmpAb3dE9', changed: hourAgo, stays: false },
      { folder: data, name: '.tmpQ1w2E3', changed: hourAgo, stays: false },
      { folder: data, name: '.tmp0zZ9aA', changed: hourAgo, stays: false },
      // Young enough to be a store in progress in another session.
      { folder: data, name: '.tmpFresh1', changed: now, stays: true },
      // Not the writer's names.
      { folder: data, name: 'notes.tmpAb3dE9', changed: hourAgo, stays: true },
      { folder: data, name: '.tmpAb3dE9.bak', changed: hourAgo, stays: true },
      { folder: data, name: '.tmpAb3', changed: hourAgo, stays: true },
      // The writer's names in folders that are not the program's own.
      { folder: profile.root, name: '.tmpAb3dE9', changed: hourAgo, stays: true },
      { folder: join(profile.config, 'autostart'), name: '.tmpAb3dE9', changed: hourAgo, stays: true },
    ];
    for (const file of files) {
      const path = join(file.folder, file.name);
      writeFileSync(path, '{"half": ');
      utimesSync(path, file.changed, file.changed);
    }
    const run = launch(profile);
    try {
      await waitFor('the report of both folders', () => count(run.stderr(), '个中断的保存留下的临时文件') === 2, 60000);
      assert.match(run.stderr(), new RegExp(`已删除 ${profile.settingsFolder} 中 1 个`));
      assert.match(run.stderr(), new RegExp(`已删除 ${data} 中 2 个`));
      for (const file of files) {
        assert.equal(existsSync(join(file.folder, file.name)), file.stays, `${file.folder}/${file.name}`);
      }
      const id = await waitFor('the shell window', () => shellWindow(run.pid), 60000);
      await waitFor('the site', () => width(id) === CLIENT_WIDTH, 60000);
    } finally {
      await stop(run);
    }
  }));

  test('a full disk: the zoom holds for the run, one box says so, the error stream every time', () => withSite(async (profile) => {
    const data = join(profile.data, 'app.ferrow.desktop');
    mkdirSync(data, { recursive: true });
    const run = launch(profile, [], {}, fullFolder(data));
    try {
      const id = await waitFor('the shell window', () => shellWindow(run.pid), 60000);
      await waitFor('the site', () => width(id) === CLIENT_WIDTH, 60000);
      // The bar's look, kept as soon as the site has its title, is the
      // run's first store: its failure brings the box.
      const [box] = await waitFor('the box', () => {
        const ids = windowsNamed('青舟', run.pid);
        return ids.length > 0 && ids;
      }, 30000);
      await waitForWindowDrawn('the box drawn', box, join(artifacts, 'store-failed-box.png'));
      assert.match(run.stderr(), /无法保存标题栏外观记录 \S*look\.json：磁盘空间已满（.*os error 28\)）/);
      // The box keeps nothing from being used: back to the site, whose zoom
      // still changes, and is said not to be kept each time.
      xdotool('windowactivate', '--sync', id);
      await waitFor('the window in front', () => activeWindow() === Number(id));
      key('ctrl+plus');
      key('ctrl+plus');
      await waitFor('125 %', () => width(id) === Math.round(CLIENT_WIDTH / 1.25));
      await waitFor('both zoom stores reported', () => count(run.stderr(), '无法保存缩放记录') === 2);
      assert.match(run.stderr(), /无法保存缩放记录 \S*zoom\.json：磁盘空间已满（.*os error 28\)）/);
      // Time for a second box to show, were one made.
      await sleep(1000);
      assert.equal(windowsNamed('青舟', run.pid).length, 1, 'one box in the run');
      assert.equal(run.child.exitCode, null, 'still running');
    } finally {
      await stop(run);
    }
  }));
});

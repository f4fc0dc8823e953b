// Takes the screenshots the AppStream metadata lists, from the real
// program on a virtual desktop: the first-run form, and a site (the demo
// page beside this script) under the bar.
//
//   tests/e2e/with-desktop.sh node packaging/screenshots/take.mjs
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { geometry, launch, makeProfile, screenshot, stop, waitFor, windowTitle } from '../../tests/e2e/desktop.mjs';
import { saveSettings, shellWindow } from '../../tests/e2e/running-site.mjs';
import { startTestSite } from '../../tests/support/test-site.mjs';

const here = dirname(fileURLToPath(import.meta.url));

// The window's client area (without GTK's resize border) as a PNG.
function capture(id, name) {
  const shot = screenshot(join(here, `.${name}-screen.png`));
  const g = geometry(id);
  const border = (g.width - 1040) / 2;
  const out = join(here, `${name}.png`);
  execFileSync('/usr/bin/convert', [shot, '-crop', `1040x700+${g.x + border}+${g.y + border}`, '+repage', '-strip', out]);
  execFileSync('rm', ['-f', shot]);
  console.log(out);
}

async function run(name, prepare, ready) {
  const profile = makeProfile();
  await prepare(profile);
  const app = launch(profile);
  const id = await waitFor('the window', () => shellWindow(app.pid));
  await waitFor(name, () => ready(id));
  await sleep(3000); // let the engine paint
  capture(id, name);
  await stop(app);
  profile.remove();
}

await run('first-run', () => {}, () => true);
const site = await startTestSite({ root: join(here, 'demo-site'), favicon: false });
await run('site', (profile) => saveSettings(profile, site.url('/index.html')), (id) => windowTitle(id) === '团队周报');
await site.close();

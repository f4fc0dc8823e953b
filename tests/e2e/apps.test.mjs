// Several sites, each its own app, end to end: two apps made with
// --new-app on two local sites run at once in a StatusNotifier host, each
// with its own window class, launcher entry, tray item, cookies and unread
// count; --app ID --toggle acts on its app only; --remove-app takes one app
// and leaves the other running.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  activeWindow, artifacts, binary, launch, makeProfile, property, screenshot, stop, waitFor, windowTitle, xdotool,
} from './desktop.mjs';
import { startTestSite } from '../support/test-site.mjs';
import { HOSTS, itemOf, itemProperties } from './statusnotifier.mjs';
import { shellWindow } from './running-site.mjs';

// The page shows in its title whether its app's cookie jar holds a cookie;
// with ?set it sets one first, with ?unread its title carries a count.
const PAGE = `<!doctype html><meta charset="utf-8"><link rel="icon" href="icon.svg"><body style="background:#cde">
<script>
  const query = new URLSearchParams(location.search);
  if (query.has('set')) document.cookie = 'who=' + query.get('set') + '; max-age=3600; path=/';
  const count = query.has('unread') ? '(3) ' : '';
  document.title = count + 'cookie[' + document.cookie + ']';
</script>`;

function run(args, profile) {
  return execFileSync(binary, args, { env: profile.env, encoding: 'utf8', timeout: 60000, stdio: ['pipe', 'pipe', 'pipe'] });
}

const wmClass = (id) => property(id, 'WM_CLASS').match(/= (.*)$/m)?.[1];

describe('two apps on two sites at once', () => {
  let host;
  let profile;
  let pages;
  const sites = [];
  const apps = [];
  before(async () => {
    host = await HOSTS['gtk-sni-tray']();
    profile = makeProfile();
    pages = mkdtempSync(join(tmpdir(), 'pelt-apps-'));
    writeFileSync(join(pages, 'cookie.html'), PAGE);
    writeFileSync(join(pages, 'icon.svg'),
      '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><circle cx="8" cy="8" r="8" fill="#c0392b"/></svg>');
    sites.push(await startTestSite({ root: pages }), await startTestSite({ root: pages }));
    const made = [
      ['邮件', sites[0].url('/cookie.html?set=mail&unread')],
      ['Chat', sites[1].url('/cookie.html')],
    ];
    for (const [name, url] of made) {
      const started = launch(profile, ['--new-app', name, url]);
      const id = await waitFor(`${name}'s identifier`, () => started.stdout().trim() || null);
      const window = await waitFor(`${name}'s window`, () => shellWindow(started.pid), 30000);
      apps.push({ name, id, run: started, window });
    }
  });
  after(async () => {
    for (const app of apps) await stop(app.run);
    for (const site of sites) await site.close?.();
    await host?.stop();
    rmSync(pages, { recursive: true, force: true });
    profile?.remove();
  });

  test('each app has its own identifier, window class and valid launcher entry', () => {
    assert.deepEqual(apps.map((app) => app.id), ['app.ferrow.desktop.you_jian', 'app.ferrow.desktop.chat']);
    for (const app of apps) {
      assert.equal(wmClass(app.window), `"${app.id}", "${app.id}"`);
      const entry = join(profile.data, 'applications', `${app.id}.desktop`);
      execFileSync('desktop-file-validate', [entry]);
      const text = readFileSync(entry, 'utf8');
      assert.match(text, new RegExp(`^Name=${app.name}$`, 'm'));
      assert.match(text, new RegExp(`^Exec=.* --app ${app.id.replaceAll('.', '\\.')} %U$`, 'm'));
      assert.match(text, new RegExp(`^StartupWMClass=${app.id.replaceAll('.', '\\.')}$`, 'm'));
      assert.ok(existsSync(join(profile.config, app.id, 'settings.json')));
    }
    assert.notEqual(apps[0].window, apps[1].window);
  });

  test('once the site\'s icon is known, the launcher entry names it', async () => {
    for (const app of apps) {
      const entry = join(profile.data, 'applications', `${app.id}.desktop`);
      const icon = join(profile.data, app.id, 'icon.png');
      await waitFor(`${app.name}'s own icon in its entry`,
        () => readFileSync(entry, 'utf8').includes(`\nIcon=${icon}\n`), 30000);
      assert.equal(readFileSync(icon).subarray(1, 4).toString(), 'PNG');
      execFileSync('desktop-file-validate', [entry]);
    }
  });

  test('each site has its own cookies', async () => {
    await waitFor('the mail site\'s cookie', () => windowTitle(apps[0].window) === '(3) cookie[who=mail]', 30000);
    // Another port of 127.0.0.1 would share the cookie in one jar.
    await waitFor('the chat site without it', () => windowTitle(apps[1].window) === 'cookie[]', 30000);
  });

  test('two tray items, the unread count on the mail app\'s only', async () => {
    const items = [];
    for (const app of apps) items.push(await itemOf(app.run.pid));
    const [mail, chat] = items.map(itemProperties);
    assert.equal(mail.Id, apps[0].id);
    assert.equal(chat.Id, apps[1].id);
    assert.equal(mail.Title, '邮件 · 青舟');
    assert.equal(chat.Title, 'Chat · 青舟');
    await waitFor('the mail app\'s count', () => itemProperties(items[0]).ToolTip[2] === '邮件 · 青舟 — 3 条未读');
    assert.equal(itemProperties(items[1]).ToolTip[2], 'Chat · 青舟');
    // Side by side for the picture.
    xdotool('windowmove', '--sync', apps[0].window, '0', '40');
    xdotool('windowmove', '--sync', apps[1].window, '520', '200');
    screenshot(join(artifacts, 'two-apps.png'));
  });

  test('--list-apps names both, running', () => {
    const lines = run(['--list-apps'], profile).trim().split('\n').map((line) => line.split('\t'));
    assert.deepEqual(lines.map(([id, name, , state]) => [id, name, state]), [
      ['app.ferrow.desktop', '青舟', '未运行'],
      ['app.ferrow.desktop.chat', 'Chat', '运行中'],
      ['app.ferrow.desktop.you_jian', '邮件', '运行中'],
    ]);
  });

  test('--app ID --toggle toggles that app only', async () => {
    const [mail, chat] = apps;
    run(['--app', mail.id, '--show'], profile);
    await waitFor('the mail window in front', () => activeWindow() === Number(mail.window));
    run(['--app', mail.id, '--toggle'], profile);
    await waitFor('the mail window hidden', () => shellWindow(mail.run.pid) === null);
    assert.equal(shellWindow(chat.run.pid), chat.window, 'the chat window stays');
    run(['--app', mail.id, '--toggle'], profile);
    await waitFor('the mail window back', () => shellWindow(mail.run.pid) === mail.window);
    run(['--app', chat.id, '--show'], profile);
    await waitFor('the chat window in front', () => activeWindow() === Number(chat.window));
    run(['--app', chat.id, '--toggle'], profile);
    await waitFor('the chat window hidden', () => shellWindow(chat.run.pid) === null);
    assert.equal(shellWindow(mail.run.pid), mail.window, 'the mail window stays');
    run(['--app', chat.id, '--toggle'], profile);
    await waitFor('the chat window back', () => shellWindow(chat.run.pid) === chat.window);
  });

  test('an unknown app starts nothing and names --list-apps', () => {
    let failure;
    try {
      run(['--app', 'app.ferrow.desktop.none'], profile);
    } catch (error) {
      failure = error;
    }
    assert.equal(failure?.status, 2);
    assert.match(failure.stderr, /pelt --list-apps/);
  });

  test('--remove-app ends and removes one app and leaves the other alone', async () => {
    const [mail, chat] = apps;
    const out = run(['--remove-app', mail.id, '--yes'], profile);
    assert.match(out, /已删除应用「邮件」/);
    assert.equal(await mail.run.exited, 0);
    for (const gone of [join(profile.config, mail.id), join(profile.data, mail.id),
      join(profile.data, 'applications', `${mail.id}.desktop`)]) assert.equal(existsSync(gone), false, gone);
    assert.equal(shellWindow(chat.run.pid), chat.window);
    assert.equal(windowTitle(chat.window), 'cookie[]');
    assert.ok(existsSync(join(profile.config, chat.id, 'settings.json')));
    assert.ok(existsSync(join(profile.data, 'applications', `${chat.id}.desktop`)));
  });
});

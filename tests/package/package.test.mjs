// The Debian package end to end: made by CPack from this build, then read
// with dpkg-deb, judged by lintian, unpacked into a throw-away root and run
// from there, its desktop entry and AppStream metadata validated.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const build = process.env.PELT_BUILD_DIR ?? 'build';
const version = process.env.PELT_VERSION;
const arch = execFileSync('dpkg', ['--print-architecture'], { encoding: 'utf8' }).trim();
const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];

let work;
let deb;
let root;

function run(command, args, options = {}) {
  return spawnSync(command, args, { encoding: 'utf8', maxBuffer: 64 << 20, ...options });
}

function ok(command, args, options) {
  const result = run(command, args, options);
  assert.equal(result.status, 0, `${command} ${args.join(' ')}:\n${result.stdout}\n${result.stderr}`);
  return result.stdout;
}

before(() => {
  work = mkdtempSync(join(tmpdir(), 'pelt-package-'));
  ok('cpack', ['--config', join(build, 'CPackConfig.cmake'), '-B', work]);
  deb = join(work, `pelt_${version}_${arch}.deb`);
  root = join(work, 'root');
  ok('dpkg-deb', ['-x', deb, root]);
});

after(() => rmSync(work, { recursive: true, force: true }));

test('the control fields: name, the project\'s version, computed dependencies', () => {
  const info = ok('dpkg-deb', ['--info', deb]);
  const field = (name) => info.match(new RegExp(`^ ${name}: (.*)$`, 'm'))?.[1];
  assert.equal(field('Package'), 'pelt');
  assert.equal(field('Version'), version);
  assert.equal(field('Architecture'), arch);
  assert.equal(field('Maintainer'), process.env.PELT_MAINTAINER);
  assert.equal(field('Section'), 'web');
  assert.equal(field('Priority'), 'optional');
  assert.equal(field('Homepage'), process.env.PELT_WEBSITE);
  assert.equal(field('Description'), 'one website as a desktop application');
  assert.match(info, /^  Pelt \(青舟\) shows the one website you choose/m, 'the long description');
  // What the binary links, as dpkg-shlibdeps found it, with versions.
  const depends = field('Depends').split(', ').map((d) => d.split(' ')[0]);
  for (const library of ['libc6', 'libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libjavascriptcoregtk-4.1-0',
    'libglib2.0-0', 'libxcb1', 'libdbusmenu-glib4']) {
    assert.ok(depends.includes(library), `${library} in ${field('Depends')}`);
  }
  assert.match(field('Depends'), /libc6 \(>= [\d.]+\)/);
  assert.match(field('Recommends'), /fonts-noto-cjk/);
  assert.match(field('Recommends'), /webext-ublock-origin-chromium/);
});

test('the contents: the program, its entry, metadata, icons, manuals and documents', () => {
  const listing = ok('dpkg-deb', ['--contents', deb]).trim().split('\n');
  const files = new Map();
  for (const line of listing) {
    const [mode, owner, , , , path] = line.split(/\s+/);
    if (!mode.startsWith('d')) files.set(path, { mode, owner });
  }
  const expected = [
    './usr/bin/pelt',
    './usr/share/applications/app.ferrow.desktop.desktop',
    './usr/share/metainfo/app.ferrow.desktop.metainfo.xml',
    './usr/share/icons/hicolor/scalable/apps/app.ferrow.desktop.svg',
    ...ICON_SIZES.map((s) => `./usr/share/icons/hicolor/${s}x${s}/apps/app.ferrow.desktop.png`),
    './usr/share/man/man1/pelt.1.gz',
    './usr/share/man/zh_CN/man1/pelt.1.gz',
    './usr/share/doc/pelt/copyright',
    './usr/share/doc/pelt/changelog.gz',
  ];
  assert.deepEqual([...files.keys()].sort(), expected.sort());
  for (const [path, { mode, owner }] of files) {
    assert.equal(owner, 'root/root', path);
    assert.equal(mode, path === './usr/bin/pelt' ? '-rwxr-xr-x' : '-rw-r--r--', path);
  }
});

test('every hicolor PNG is the size its folder says', () => {
  for (const size of ICON_SIZES) {
    const png = readFileSync(join(root, `usr/share/icons/hicolor/${size}x${size}/apps/app.ferrow.desktop.png`));
    assert.equal(png.toString('latin1', 12, 16), 'IHDR');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size]);
  }
});

test('lintian reports no errors', (t) => {
  const result = run('lintian', ['--allow-root', '--display-info', '--tag-display-limit', '0', deb]);
  const tags = result.stdout.trim().split('\n').filter(Boolean);
  for (const tag of tags) t.diagnostic(tag);
  assert.deepEqual(tags.filter((tag) => tag.startsWith('E:')), [], result.stderr);
  assert.ok(result.status === 0 || tags.length > 0, `lintian failed to run: ${result.stderr}`);
});

test('unpacked into a throw-away root, the program answers --version and --help without a display', () => {
  const env = { ...process.env, DISPLAY: '', WAYLAND_DISPLAY: '', HOME: root };
  const program = join(root, 'usr/bin/pelt');
  assert.equal(ok(program, ['--version'], { env }), `Pelt ${version}\n`);
  assert.match(ok(program, ['--help'], { env }), /^用法：pelt \[选项\]/);
});

test('the desktop entry and the AppStream metadata validate, installed side by side', () => {
  const entry = join(root, 'usr/share/applications/app.ferrow.desktop.desktop');
  const metainfo = join(root, 'usr/share/metainfo/app.ferrow.desktop.metainfo.xml');
  const validated = run('desktop-file-validate', [entry]);
  assert.equal(validated.status, 0, validated.stdout + validated.stderr);
  assert.equal(validated.stdout, '', 'not even a hint');
  ok('appstreamcli', ['validate', '--no-net', '--pedantic', metainfo]);
  // The tree as installed: the launchable entry is there and matches.
  ok('appstreamcli', ['validate-tree', '--no-net', join(root, 'usr')]);

  const text = readFileSync(entry, 'utf8');
  assert.match(text, /^StartupWMClass=app\.ferrow\.desktop$/m);
  assert.match(text, /^Icon=app\.ferrow\.desktop$/m);
  assert.match(text, new RegExp(`^X-Pelt-Version=${version.replaceAll('.', '\\.')}$`, 'm'));
  const meta = readFileSync(metainfo, 'utf8');
  assert.match(meta, new RegExp(`<release version="${version.replaceAll('.', '\\.')}" date="\\d{4}-\\d\\d-\\d\\d">`));
  assert.match(meta, /<launchable type="desktop-id">app\.ferrow\.desktop\.desktop<\/launchable>/);
});

test('the manual pages format without warnings', () => {
  for (const page of ['usr/share/man/man1/pelt.1.gz', 'usr/share/man/zh_CN/man1/pelt.1.gz']) {
    const result = run('man', ['--warnings', '-E', 'UTF-8', '-l', '-Tutf8', '-Z', join(root, page)],
      { env: { ...process.env, LC_ALL: 'C.UTF-8', MANWIDTH: '80' } });
    assert.equal(result.status, 0, result.stderr);
    assert.equal(result.stderr, '', page);
  }
});

test('apt can install it on this system: every dependency resolves', () => {
  const result = run('apt-get', ['install', '--simulate', '--no-install-recommends', deb],
    { env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' } });
  assert.equal(result.status, 0, result.stdout + result.stderr);
  assert.match(result.stdout, /^Inst pelt |pelt is already the newest version/m);
});

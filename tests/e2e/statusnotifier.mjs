// StatusNotifier hosts as the tests see them: Debian's gtk-sni-tray (with
// the status-notifier-item watcher) and the Xfce panel's notification area,
// each a bar along the top of the screen that draws the icons, and the
// D-Bus calls a host makes, sent with gdbus on the session bus that
// with-desktop.sh provides.
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { waitFor } from './desktop.mjs';

const WATCHER = 'org.kde.StatusNotifierWatcher';
const ITEM = 'org.kde.StatusNotifierItem';
const MENU = 'com.canonical.dbusmenu';

// Reads GVariant text as gdbus prints it: tuples and arrays become arrays,
// dictionaries objects, variants their content; type annotations
// (`uint32 2`, `@av []`, `objectpath '/x'`) are dropped.
export function parseGVariant(text) {
  let at = 0;
  const space = () => { while (/\s/.test(text[at])) at++; };
  const expect = (c) => {
    space();
    if (text[at] !== c) throw new Error(`expected ${c} at ${at}: ${text.slice(at, at + 40)}`);
    at++;
  };
  const string = () => {
    const quote = text[at++];
    let out = '';
    while (text[at] !== quote) {
      if (text[at] === '\\') {
        const next = text[++at];
        if (next === 'u' || next === 'U') {
          const width = next === 'u' ? 4 : 8;
          out += String.fromCodePoint(parseInt(text.slice(at + 1, at + 1 + width), 16));
          at += width + 1;
          continue;
        }
        out += { n: '\n', t: '\t', r: '\r', a: '\x07', b: '\b', f: '\f', v: '\v' }[next] ?? next;
        at++;
        continue;
      }
      out += text[at++];
    }
    at++;
    return out;
  };
  const list = (close) => {
    const items = [];
    space();
    while (text[at] !== close) {
      items.push(value());
      space();
      if (text[at] === ',') at++;
      space();
    }
    at++;
    return items;
  };
  const value = () => {
    space();
    const c = text[at];
    if (c === '(') { at++; return list(')'); }
    if (c === '[') { at++; return list(']'); }
    if (c === '<') {
      at++;
      const inner = value();
      expect('>');
      return inner;
    }
    if (c === '{') {
      at++;
      const object = {};
      space();
      while (text[at] !== '}') {
        const key = value();
        expect(':');
        object[key] = value();
        space();
        if (text[at] === ',') at++;
        space();
      }
      at++;
      return object;
    }
    if (c === "'" || c === '"') return string();
    if (c === 'b' && (text[at + 1] === "'" || text[at + 1] === '"')) { at++; return string(); }
    if (c === '@') {
      while (!/\s/.test(text[at])) at++;
      return value();
    }
    const word = text.slice(at).match(/^[-+\w.]+/)[0];
    at += word.length;
    if (word === 'true') return true;
    if (word === 'false') return false;
    if (/^[a-z]+\d*$/.test(word) && !/^0x/.test(word)) return value(); // a type name
    return Number(word);
  };
  const result = value();
  return result;
}

export function gdbus(destination, path, method, ...args) {
  const out = execFileSync('gdbus', ['call', '--session', '--dest', destination, '--object-path', path,
    '--method', method, ...args], { encoding: 'utf8', maxBuffer: 64 << 20, stdio: ['ignore', 'pipe', 'pipe'] });
  return parseGVariant(out.trim());
}

function hasOwner(name) {
  try {
    return gdbus('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', name)[0];
  } catch {
    return false;
  }
}

// What the watcher lists, as "bus name" or "bus name/path" texts.
export function registeredItems() {
  if (!hasOwner(WATCHER)) return [];
  return gdbus(WATCHER, '/StatusNotifierWatcher', 'org.freedesktop.DBus.Properties.Get', WATCHER,
    'RegisteredStatusNotifierItems')[0];
}

// The item a process registered, as the host finds it: its bus name.
export async function itemOf(pid, timeout = 15000) {
  const name = `${ITEM}-${pid}-1`;
  await waitFor(`${name} at the watcher`, () => registeredItems().some((entry) => entry.split('/')[0] === name),
    timeout);
  return name;
}

export function itemProperties(service) {
  return gdbus(service, '/StatusNotifierItem', 'org.freedesktop.DBus.Properties.GetAll', ITEM)[0];
}

export function activate(service, x = 0, y = 0) {
  return gdbus(service, '/StatusNotifierItem', `${ITEM}.Activate`, String(x), String(y));
}

// The menu as the host reads it before showing it: [{ id, label, properties }].
export function menuItems(service, path) {
  gdbus(service, path, `${MENU}.AboutToShow`, '0');
  const [, root] = gdbus(service, path, `${MENU}.GetLayout`, '0', 'int32 -1', '[]');
  const [, rootProperties, children] = root;
  return {
    root: rootProperties,
    items: children.map(([id, properties, grandchildren]) => ({ id, label: properties.label, properties, grandchildren })),
  };
}

// A click on a menu item, exactly as the host reports it.
export function clickMenuItem(service, path, id) {
  return gdbus(service, path, `${MENU}.Event`, String(id), 'clicked', '<int32 0>', 'uint32 0');
}

function watcherProperty(name) {
  try {
    return gdbus(WATCHER, '/StatusNotifierWatcher', 'org.freedesktop.DBus.Properties.Get', WATCHER, name)[0];
  } catch {
    return undefined;
  }
}

function spawnLogged(command, args, env = process.env) {
  const child = spawn(command, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (chunk) => { log += chunk; });
  const exited = new Promise((done) => child.on('exit', (code, signal) => done(code ?? signal)));
  return {
    child,
    log: () => log.slice(-2000),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      if ((await Promise.race([exited, sleep(5000).then(() => 'timeout')])) === 'timeout') {
        child.kill('SIGKILL');
        await exited;
      }
    },
  };
}

// Runs the parts of a host in order; resolves once the host has registered
// with the watcher, as { name, bar, stop() }. `parts` start one after the
// other, each once the one before is ready.
async function startParts(name, bar, steps, cleanUp = () => {}) {
  const parts = [];
  const stop = async () => {
    for (const part of parts.reverse()) await part.stop();
    await waitFor('the watcher gone', () => !hasOwner(WATCHER));
    cleanUp();
  };
  try {
    for (const { start, ready } of steps) {
      const part = start();
      parts.push(part);
      await waitFor(`${name}: ${ready.name}`, () => part.child.exitCode === null && ready());
    }
  } catch (error) {
    const said = parts.map((part) => part.log()).join('\n');
    await stop().catch(() => {});
    throw new Error(`${error.message}; the host said: ${said}`);
  }
  return { name, bar, stop };
}

// Answering, not only owning its name.
const watcherAnswers = () => watcherProperty('ProtocolVersion') !== undefined;
const hostRegistered = () => watcherProperty('IsStatusNotifierHostRegistered') === true;

// The watcher, then gtk-sni-tray on a grey bar 32 pixels high. (They run as
// separate programs: gtk-sni-tray's own --watcher sometimes loses a race
// with itself and ends.)
function startSniTray() {
  const bar = 32;
  return startParts('gtk-sni-tray', bar, [
    { start: () => spawnLogged('status-notifier-watcher', []), ready: watcherAnswers },
    {
      start: () => spawnLogged('gtk-sni-tray-standalone', ['--top', '--size', String(bar), '--color', 'grey']),
      ready: hostRegistered,
    },
  ]);
}

// An Xfce panel 30 pixels high holding only its notification area, which is
// its own watcher and host. The panel reads its layout through xfconfd,
// started here with a settings folder of the test's own.
function startXfcePanel() {
  const bar = 30;
  const config = mkdtempSync(join(tmpdir(), 'pelt-xfce-'));
  const channel = join(config, 'xfce4', 'xfconf', 'xfce-perchannel-xml');
  mkdirSync(channel, { recursive: true });
  writeFileSync(join(channel, 'xfce4-panel.xml'), `<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="${bar}"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
`);
  const env = { ...process.env, XDG_CONFIG_HOME: config };
  const service = readFileSync('/usr/share/dbus-1/services/org.xfce.Xfconf.service', 'utf8');
  const xfconfd = service.match(/^Exec=(\S+)/m)[1];
  return startParts('xfce4-panel', bar, [
    { start: () => spawnLogged(xfconfd, [], env), ready: function xfconf() { return hasOwner('org.xfce.Xfconf'); } },
    { start: () => spawnLogged('xfce4-panel', ['--disable-wm-check'], env), ready: hostRegistered },
  ], () => rmSync(config, { recursive: true, force: true }));
}

export const HOSTS = { 'gtk-sni-tray': startSniTray, 'xfce4-panel': startXfcePanel };

// Where the host drew an icon whose background is `rgb` in its bar of
// height `bar`, as { x, y, width, height } of the matching pixels, or null.
export function iconIn(shot, bar, rgb, fuzz = 6) {
  const colour = `rgb(${rgb.join(',')})`;
  const box = execFileSync('/usr/bin/convert', [shot, '-crop', `x${bar}+0+0`, '+repage',
    '-fuzz', `${fuzz}%`, '-fill', 'magenta', '-opaque', colour, '-fuzz', '0', '-fill', 'black', '+opaque', 'magenta',
    '-bordercolor', 'black', '-border', '1', '-format', '%@', 'info:'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  const match = box.match(/^(\d+)x(\d+)\+(\d+)\+(\d+)$/);
  if (!match) return null;
  const [width, height, x, y] = match.slice(1).map(Number);
  if (width <= 1 && height <= 1) return null; // nothing but the border
  return { x: x - 1, y: y - 1, width, height };
}

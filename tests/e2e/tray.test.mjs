// The tray icon end to end: the real binary in a real StatusNotifier host
// (gtk-sni-tray) on the virtual desktop, driven by clicks on the drawn icon
// and by the D-Bus calls a host makes.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  SHELL_TITLE, activeWindow, artifacts, countColour, geometry, launch, pixel, screenshot, startShell, stop,
  waitFor, waitForAddressField, waitForFirstRunForm, windowsNamed, wmState, xdotool,
} from './desktop.mjs';
import {
  HOSTS, activate, clickMenuItem, iconIn, itemOf, itemProperties, menuItems, registeredItems,
} from './statusnotifier.mjs';
import { isMapped, tap } from './keys.mjs';
import { OVERLAY_TITLE, TARGET, showSite } from './running-site.mjs';
import { waitForCard, waitForDim } from './dialogs.mjs';

const ICON_GREEN = [0x17, 0x3d, 0x33]; // the program icon's background
const MENU_WHITE = [0xff, 0xff, 0xff]; // the host's menu in GTK's default theme
const ICON_SIZES = [16, 24, 32, 48, 64, 256];

const hidden = (id) => /_NET_WM_STATE_HIDDEN/.test(wmState(id));

async function minimise(shell) {
  xdotool('windowminimize', '--sync', shell.id);
  await waitFor('minimised', () => hidden(shell.id));
}

async function woken(shell) {
  await waitFor('the shell window back in front', () => !hidden(shell.id) && activeWindow() === Number(shell.id));
}

async function iconOnScreen(host, name) {
  const shot = join(artifacts, `${host.name}-${name}.png`);
  return waitFor(`the icon drawn (${name})`, () => iconIn(screenshot(shot), host.bar, ICON_GREEN));
}

// Types `text` into whatever has the keyboard focus, selects all of it and
// copies it: the clipboard then holds `text` exactly when a text field had
// the focus. Each call types a text of its own, so what an earlier call
// left in the clipboard cannot pass for it.
function typeAndCopy(text) {
  xdotool('type', '--delay', '15', text);
  xdotool('key', '--clearmodifiers', 'ctrl+a');
  xdotool('key', '--clearmodifiers', 'ctrl+c');
  try {
    return execFileSync('xclip', ['-selection', 'clipboard', '-o'], { encoding: 'utf8', timeout: 2000 });
  } catch {
    return '';
  }
}

// The PNG's pixels as the protocol's ARGB32 in network byte order.
function argbOf(png) {
  const rgba = execFileSync('/usr/bin/convert', [png, '-depth', '8', 'rgba:-'], { maxBuffer: 16 << 20 });
  const argb = Buffer.alloc(rgba.length);
  for (let i = 0; i < rgba.length; i += 4) {
    argb[i] = rgba[i + 3];
    argb[i + 1] = rgba[i];
    argb[i + 2] = rgba[i + 1];
    argb[i + 3] = rgba[i + 2];
  }
  return argb;
}

for (const [hostName, startHost] of Object.entries(HOSTS)) {
  describe(`the tray icon in ${hostName}`, () => {
    let host;
    let shell;
    let item;
    before(async () => {
      host = await startHost();
      shell = await startShell();
      item = await itemOf(shell.run.pid);
      await waitForFirstRunForm(shell.id, `${host.name}-tray-page.png`);
    });
    after(async () => {
      await shell?.close();
      await host?.stop();
    });

    test('the host draws the program icon in its bar', async () => {
      const icon = await iconOnScreen(host, 'tray-icon');
      assert.ok(icon.width >= 16 && icon.width <= host.bar && icon.height >= 16 && icon.height <= host.bar,
        `icon ${JSON.stringify(icon)}`);
    });

    test('the item tells the host its tooltip, title, status, menu and images', () => {
      const p = itemProperties(item);
      assert.deepEqual(p.ToolTip, ['', [], 'Pelt · 青舟', '']);
      assert.equal(p.Title, 'Pelt · 青舟');
      assert.equal(p.Id, 'app.ferrow.desktop');
      assert.equal(p.Category, 'ApplicationStatus');
      assert.equal(p.Status, 'Active');
      assert.equal(p.ItemIsMenu, false, 'a left click activates, it does not open the menu');
      assert.equal(p.Menu, '/MenuBar');
      assert.deepEqual(p.IconPixmap.map(([w, h]) => [w, h]), ICON_SIZES.map((s) => [s, s]));
      for (const [size, , bytes] of p.IconPixmap) {
        const expected = argbOf(resolve(`packaging/icons/${size}.png`));
        assert.ok(Buffer.from(bytes).equals(expected), `the ${size}-pixel image, as ARGB in network byte order`);
      }
    });

    test('the menu has exactly the three items, plain and enabled', () => {
      const { root, items } = menuItems(item, itemProperties(item).Menu);
      assert.equal(root['children-display'], 'submenu');
      assert.deepEqual(items.map((i) => i.label), ['打开青舟', '设置…', '退出青舟']);
      assert.equal(items[1].label.at(-1), '\u2026');
      for (const i of items) {
        // Only the label: no type (separator), icon, toggle, shortcut or disabled state.
        assert.deepEqual(Object.keys(i.properties), ['label'], JSON.stringify(i.properties));
        assert.deepEqual(i.grandchildren, []);
      }
    });

    test('a right click on the icon opens the menu and leaves the window alone', async () => {
      await minimise(shell);
      const icon = await iconOnScreen(host, 'tray-before-menu');
      // The menu opens below the icon, where the screen is otherwise empty.
      const below = (shot) => {
        const area = join(artifacts, `${host.name}-tray-menu-area.png`);
        execFileSync('/usr/bin/convert', [shot, '-crop', `240x120+0+${host.bar}`, '+repage', area]);
        return countColour(area, MENU_WHITE, 3);
      };
      assert.ok(below(screenshot(join(artifacts, `${host.name}-tray-before-menu.png`))) < 100, 'no menu yet');
      xdotool('mousemove', String(icon.x + icon.width / 2), String(icon.y + icon.height / 2), 'click', '3');
      await waitFor('the menu drawn', () => below(screenshot(join(artifacts, `${host.name}-tray-menu.png`))) > 5000);
      // Time for the window to come up, were the right click to wake it.
      await sleep(300);
      assert.ok(hidden(shell.id), 'still minimised');
      xdotool('key', 'Escape');
      await waitFor('the menu closed', () => below(screenshot(join(artifacts, `${host.name}-tray-menu-closed.png`))) < 100);
      assert.ok(hidden(shell.id), 'still minimised');
    });

    test('a left click on the icon wakes the window', async () => {
      await minimise(shell);
      const icon = await iconOnScreen(host, 'tray-before-click');
      xdotool('mousemove', String(icon.x + icon.width / 2), String(icon.y + icon.height / 2), 'click', '1');
      await woken(shell);
    });

    test('Activate, as the host sends it for a left click, wakes the window', async () => {
      await minimise(shell);
      activate(item, 5, 5);
      await woken(shell);
    });

    test('"打开青舟" wakes the window', async () => {
      await minimise(shell);
      const { items } = menuItems(item, '/MenuBar');
      clickMenuItem(item, '/MenuBar', items.find((i) => i.label === '打开青舟').id);
      await woken(shell);
    });

    test('"设置…" wakes the window and the page puts the focus into its address field', async () => {
      const { items } = menuItems(item, '/MenuBar');
      const wake = items.find((i) => i.label === '打开青舟').id;
      const settings = items.find((i) => i.label === '设置…').id;
      // Take the focus out of the address field: a click on the page's empty
      // background.
      const { x, y, width, height } = geometry(shell.id);
      xdotool('mousemove', String(x + width - 40), String(y + height - 40), 'click', '1');
      await waitForAddressField(shell.id, { focused: false, name: `${host.name}-tray-field-left.png` });

      // Waking alone leaves the focus where it was.
      await minimise(shell);
      clickMenuItem(item, '/MenuBar', wake);
      await woken(shell);
      // Time for the page to move the focus, were a wake to do it.
      await sleep(300);
      assert.notEqual(typeAndCopy('pelt-before'), 'pelt-before');
      xdotool('mousemove', String(x + width - 40), String(y + height - 40), 'click', '1');

      await minimise(shell);
      clickMenuItem(item, '/MenuBar', settings);
      await woken(shell);
      await waitForAddressField(shell.id, { name: `${host.name}-tray-field-focused.png` });
      assert.equal(typeAndCopy('pelt-after'), 'pelt-after');
      screenshot(join(artifacts, `${host.name}-tray-settings-first-run.png`));
    });

    test('"退出青舟" ends the program with 0 and the icon leaves the bar', async () => {
      const { items } = menuItems(item, '/MenuBar');
      clickMenuItem(item, '/MenuBar', items.find((i) => i.label === '退出青舟').id);
      assert.equal(await shell.run.exited, 0);
      await waitFor('the item gone from the watcher', () => !registeredItems().some((e) => e.startsWith(item)));
      await waitFor('the icon gone from the bar',
        () => !iconIn(screenshot(join(artifacts, `${host.name}-tray-after-quit.png`)), host.bar, ICON_GREEN));
      assert.equal(windowsNamed(SHELL_TITLE).length, 0);
    });
  });

  describe(`${hostName} started after the program`, () => {
    test('each new host gets the icon', async () => {
      const shell = await startShell();
      try {
        // Time for an item to show up, were there somewhere to register it.
        await sleep(500);
        assert.deepEqual(registeredItems(), [], 'no watcher yet');
        for (const round of [1, 2]) {
          const host = await startHost();
          try {
            await itemOf(shell.run.pid);
            await iconOnScreen(host, `tray-late-host-${round}`);
          } finally {
            await host.stop();
          }
        }
        assert.equal(shell.run.child.exitCode, null, 'the program kept running while hosts came and went');
      } finally {
        assert.equal(await shell.close(), 0);
      }
    });
  });
}

describe('the tray with a saved site', () => {
  let host;
  let app;
  let item;
  let settings;
  before(async () => {
    host = await HOSTS['gtk-sni-tray']();
    app = await showSite('/click.html');
    await waitFor('the page', () => app.title() === 'Click page');
    item = await itemOf(app.run.pid);
    settings = menuItems(item, '/MenuBar').items.find((i) => i.label === '设置…').id;
    await app.waitForDrawn(200, 50, TARGET, 'the first link drawn');
  });
  after(async () => {
    if (app) await app.close();
    if (host) await host.stop();
  });

  const overlay = () => windowsNamed(OVERLAY_TITLE, app.run.pid)[0] ?? null;

  async function hideByShortcut() {
    xdotool('windowactivate', '--sync', app.id);
    await waitFor('the window in front', () => activeWindow() === Number(app.id));
    tap('ctrl+alt+g');
    await waitFor('the window hidden', () => !isMapped(app.id));
  }

  test('a hidden window comes back with a left click on the icon', async () => {
    await hideByShortcut();
    const icon = await iconOnScreen(host, 'tray-site-hidden');
    xdotool('mousemove', String(icon.x + icon.width / 2), String(icon.y + icon.height / 2), 'click', '1');
    await waitFor('the window back in front', () => isMapped(app.id) && activeWindow() === Number(app.id));
  });

  // Out of sight either way: both wake in the same moment the dialog opens.
  const AWAY = [
    ['hidden to the tray', hideByShortcut],
    ['minimised', () => minimise(app)],
  ];
  for (const [how, away] of AWAY) {
    test(`"设置…" wakes the window (${how}) and opens the settings dialog over the site`, async () => {
      await away();
      clickMenuItem(item, '/MenuBar', settings);
      const dialog = await waitFor('the settings dialog', overlay);
      await waitFor('the window mapped', () => isMapped(app.id));
      await waitForCard(dialog, `tray-settings-card-${how}.png`);
      // Around the card, the woken window's site under the dim layer, as
      // when the gear opens the dialog; not the black of a picture of the
      // screen taken before the window was back on it.
      const shot = await waitForDim(app, `tray-settings-dialog-${how}.png`);
      // The picture lies where the window is: its top left corner is the
      // dimmed bar, not the black of a picture drawn out of place.
      const { x, y } = app.client();
      const corner = pixel(shot, x + 1, y + 1);
      assert.ok(corner.every((channel) => channel > 100), `the corner is dimmed bar, not ${corner}`);

      // Asked again while the dialog is up: the dialog keeps the focus.
      clickMenuItem(item, '/MenuBar', settings);
      // Time for a second dialog or a change of focus, were either made.
      await sleep(800);
      assert.equal(overlay(), dialog);
      assert.equal(activeWindow(), Number(dialog));

      xdotool('key', 'Escape');
      await waitFor('the dialog closed', () => overlay() === null);
    });
  }
});

describe('a session without a usable message bus', () => {
  test('the program starts without a tray icon and says why on standard error', async () => {
    const noBus = { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/pelt-test-bus' };
    const shell = await startShell({ env: noBus });
    try {
      await waitFor('the tray\'s failure on standard error', () => /^无法创建托盘图标: /m.test(shell.run.stderr()));
      assert.equal(shell.run.child.exitCode, null, 'still running');
      assert.equal(windowsNamed(SHELL_TITLE, shell.run.pid).length, 1);
      assert.match(shell.run.stderr(), /^无法创建托盘图标: .+/m);
      assert.doesNotMatch(shell.run.stderr(), /无法启动 Pelt/);
      // The window still comes back by a second start, which needs no bus.
      await minimise(shell);
      const second = launch(shell.profile, [], noBus);
      assert.equal(await second.exited, 0);
      await woken(shell);
    } finally {
      assert.equal(await shell.close(), 0);
    }
  });
});

// Notifications a site's service worker shows (registration.showNotification)
// end to end, on a stand-in notification service that counts what reaches
// the desktop and what is withdrawn from it: the program's name and the
// site's icon on them, a newer one with the same tag in the place of the
// old, withdrawn when the page or the worker closes them, a click that
// brings the window back from the tray and runs the worker's
// notificationclick, and a burst held to the same pace and lengths as a
// page's.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { activeWindow, artifacts, near, pixel, waitFor, waitForShot, wmState, xdotool } from './desktop.mjs';
import { isMapped, tap } from './keys.mjs';
import { TARGET, showSite } from './running-site.mjs';

// The page's buttons, in page coordinates.
const SHOW = [200, 50];
const REPLACE = [200, 130];
const CLOSE = [200, 210];
const WORKER_CLOSE = [200, 290];
const BURST = [200, 370];

// The stand-in service: what it printed, and clicks on its notifications.
async function startCountingService() {
  const service = spawn(process.env.PELT_NOTIFICATION_SERVICE, [], { stdio: ['pipe', 'pipe', 'ignore'] });
  const lines = [];
  let rest = '';
  service.stdout.on('data', (chunk) => {
    const parts = (rest + chunk).split('\n');
    rest = parts.pop();
    lines.push(...parts);
  });
  await waitFor('the stand-in notification service', () => lines.includes('ready'));
  const notified = () => lines.filter((line) => line.startsWith('notify ')).map((line) => {
    const [head, title, body, app, picture] = line.split('\t');
    const [, id, titleBytes, bodyBytes] = head.split(' ').map(Number);
    return { id, titleBytes, bodyBytes, title, body, app, picture };
  });
  const closed = () => lines.filter((line) => line.startsWith('close ')).map((line) => Number(line.split(' ')[1]));
  const shown = (title) => notified().findLast((n) => n.title === title);
  return {
    notified,
    closed,
    shown,
    click: (id) => service.stdin.write(`click ${id}\n`),
    stop: () => service.kill('SIGTERM'),
  };
}

describe('a service worker\'s notifications', () => {
  let service;
  let app;
  // xdotool's mousemove --sync waits for a move: a press on the point the
  // pointer is at already goes there by way of another.
  let pointer = null;
  const press = (point) => {
    if (pointer === point) {
      const origin = app.client();
      xdotool('mousemove', '--sync', String(origin.x + 700), String(origin.y + 300));
    }
    app.click(...point);
    pointer = point;
  };
  const titled = async (title) => {
    try {
      await waitFor(`the page: ${title}`, () => app.title() === title);
    } catch (error) {
      throw new Error(`${error.message} (it says ${app.title()})`);
    }
  };

  before(async () => {
    service = await startCountingService();
    app = await showSite('/worker-notifications.html', {
      // The site is allowed to notify already.
      prepare: ({ site, profile }) => {
        const folder = join(profile.data, 'app.ferrow.desktop');
        mkdirSync(folder, { recursive: true });
        writeFileSync(join(folder, 'permissions.json'),
          JSON.stringify({ [site.url('/').slice(0, -1)]: { notifications: 'allow' } }));
      },
    });
    await titled('ready granted');
    await waitForShot('the page\'s buttons drawn', join(artifacts, 'worker-notifications.png'), (shot) => {
      const origin = app.client();
      return near(pixel(shot, origin.x + BURST[0], origin.y + 40 + BURST[1]), TARGET);
    });
  });
  after(async () => {
    await app?.close();
    service?.stop();
  });

  test('shown as the program\'s, with the site\'s icon', async () => {
    press(SHOW);
    await titled('worker showed news');
    const news = await waitFor('the notification on the desktop', () => service.shown('news'));
    assert.equal(news.body, 'first');
    assert.equal(news.app, '青舟');
    assert.equal(news.picture, 'image');
  });

  test('one with the same tag takes the place of the old', async () => {
    const first = service.shown('news');
    press(REPLACE);
    await titled('worker showed news again');
    const again = await waitFor('the newer one on the desktop', () => service.shown('news again'));
    assert.equal(again.body, 'second');
    const open = new Set(service.notified().map((n) => n.id));
    for (const id of service.closed()) open.delete(id);
    assert.deepEqual([...open], [again.id], 'one notification on the desktop');
    assert.ok(again.id === first.id || service.closed().includes(first.id), 'the old one withdrawn');
  });

  test('withdrawn when the page closes it (getNotifications, close)', async () => {
    const shown = service.shown('news again');
    press(CLOSE);
    // WebKitGTK 2.50 keeps the one a newer one replaced in the list
    // getNotifications() gives, so the page may close two.
    await waitFor('the page closing them', () => /^page closed [12]$/.test(app.title()));
    await waitFor('withdrawn from the desktop', () => service.closed().includes(shown.id));
    const open = new Set(service.notified().map((n) => n.id));
    for (const id of service.closed()) open.delete(id);
    assert.equal(open.size, 0, 'nothing left on the desktop');
  });

  test('withdrawn when the worker closes it', async () => {
    const before = service.notified().length;
    press(SHOW);
    await titled('worker showed news');
    const news = await waitFor('shown again', () => service.notified().slice(before).find((n) => n.title === 'news'));
    press(WORKER_CLOSE);
    await titled('worker closed 1');
    await waitFor('withdrawn from the desktop', () => service.closed().includes(news.id));
  });

  test('a click brings the window back from the tray and runs the worker\'s notificationclick', async () => {
    const before = service.notified().length;
    press(SHOW);
    await titled('worker showed news');
    const news = await waitFor('shown', () => service.notified().slice(before).find((n) => n.title === 'news'));
    xdotool('windowactivate', '--sync', app.id);
    await waitFor('the window in front', () => activeWindow() === Number(app.id));
    tap('ctrl+alt+g');
    await waitFor('the window hidden', () => !isMapped(app.id));
    service.click(news.id);
    await waitFor('the window back', () => isMapped(app.id));
    await titled('worker clicked news');
    await waitFor('the window in front', () => activeWindow() === Number(app.id));
  });

  test('a click brings the window back from minimised', async () => {
    const before = service.notified().length;
    press(SHOW);
    await titled('worker showed news');
    const news = await waitFor('shown', () => service.notified().slice(before).find((n) => n.title === 'news'));
    xdotool('windowminimize', '--sync', app.id);
    await waitFor('the window minimised', () => /HIDDEN/.test(wmState(app.id)));
    service.click(news.id);
    await waitFor('the window back', () => !/HIDDEN/.test(wmState(app.id)));
    await titled('worker clicked news');
    await waitFor('the window in front', () => activeWindow() === Number(app.id));
  });

  test('a click brings the window to the front from behind another', async () => {
    const before = service.notified().length;
    press(SHOW);
    await titled('worker showed news');
    const news = await waitFor('shown', () => service.notified().slice(before).find((n) => n.title === 'news'));
    const other = spawn('xmessage', ['-geometry', '1200x800+0+0', 'in front'], { stdio: 'ignore' });
    try {
      const ids = await waitFor('the other window', () => {
        const found = xdotool('search', '--onlyvisible', '--class', 'Xmessage').split('\n').filter(Boolean);
        return found.length > 0 && found;
      });
      await waitFor('the other window in front', () => {
        for (const id of ids) xdotool('windowactivate', id);
        return ids.map(Number).includes(activeWindow());
      });
      service.click(news.id);
      await titled('worker clicked news');
      await waitFor('the window in front', () => activeWindow() === Number(app.id));
    } finally {
      other.kill('SIGTERM');
    }
  });

  test('a burst from the worker keeps the pace of a page\'s', async () => {
    await sleep(3000); // the site's allowance is back
    const before = service.notified().length;
    press(BURST);
    await titled('worker showed 50');
    const burst = () => service.notified().slice(before);
    const accounted = () => burst().reduce((sum, n) =>
      sum + (n.body.startsWith('另有 ') ? Number(n.body.split(' ')[1]) : 1), 0);
    await waitFor('all fifty shown or counted', () => accounted() === 50, 30000);
    assert.ok(burst().length <= 10, `${burst().length} notifications for a burst of 50`);
    for (const n of burst()) {
      assert.ok(n.titleBytes <= 100 * 3, `title cut: ${n.titleBytes} bytes`);
      assert.ok(n.bodyBytes <= 500 * 3, `body cut: ${n.bodyBytes} bytes`);
    }
  });
});

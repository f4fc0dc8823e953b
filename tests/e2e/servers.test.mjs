// The saved site's server, when it is not simply there: down when the
// program starts and back later, stopped and started while the program
// runs, silent (it takes the connection and never answers), and serving
// https with a certificate of its own, made here by openssl, trusted once
// and then again at every start until it changes. Screenshots of the
// program's pages, light and dark, go to the artifacts folder.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { X509Certificate } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startTestSite } from '../support/test-site.mjs';
import {
  artifacts, geometry, launch, makeProfile, near, pixel, screenshot, stop, waitFor, waitForColour, waitForShot, windowTitle,
  windowsNamed, xdotool,
} from './desktop.mjs';
import { BAR, CLIENT_WIDTH, TARGET, pages, saveSettings, shellWindow } from './running-site.mjs';

// The notice's page and card, light and dark (the shell page's --page and
// --card), and the test pages' white.
const FACES = {
  light: { page: [0xef, 0xf2, 0xed], card: [0xff, 0xfe, 0xfa] },
  dark: { page: [0x14, 0x19, 0x16], card: [0x22, 0x2a, 0x25] },
};
const WHITE = [255, 255, 255];
const DARK = { GTK_THEME: 'Adwaita:dark' };

// A point of the site area, in page coordinates, on the screen.
function onScreen(app, x, y) {
  const g = geometry(app.id);
  const border = (g.width - CLIENT_WIDTH) / 2;
  return [g.x + border + x, g.y + border + BAR + y];
}

// The program with `address` saved, its window found.
async function startPelt(profile, address, env = {}) {
  saveSettings(profile, address);
  const run = launch(profile, [], env);
  const id = await waitFor('the shell window', () => shellWindow(run.pid));
  return { run, id, profile };
}

// The notice in the site area: the page's colour at its corner, the card's
// face inside the card's left edge (the card, 540 px, is centred). A
// notice that does not come says what the program said.
// A loaded machine may take the program's own time for a silent server.
function waitForNotice(app, look, name, timeout = 45000) {
  return waitForShot(`the ${look} notice drawn (${name})`, join(artifacts, name), (shot) =>
    near(pixel(shot, ...onScreen(app, 12, 12)), FACES[look].page) &&
    near(pixel(shot, ...onScreen(app, 260, 330)), FACES[look].card), timeout).catch((error) => {
    throw new Error(`${error.message}\n${app.run.stderr()}`);
  });
}

// The test page drawn in the site area: white where the notice had its colour.
function waitForPage(app, name, timeout = 20000) {
  return waitForShot('the site\'s page drawn', join(artifacts, name), (shot) =>
    near(pixel(shot, ...onScreen(app, 12, 12)), WHITE) && near(pixel(shot, ...onScreen(app, 260, 330)), WHITE),
  timeout);
}

function key(app, chord) {
  xdotool('windowactivate', '--sync', app.id);
  xdotool('key', '--clearmodifiers', chord);
}

// A port nothing listens on yet: a server is started there later.
async function freePort() {
  const server = createServer();
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}

describe('a site that cannot be reached', () => {
  test('down at start: the program\'s page, then the site by itself once the server is up', async () => {
    const port = await freePort();
    const profile = makeProfile();
    const app = await startPelt(profile, `http://127.0.0.1:${port}/landing.html`);
    try {
      await waitForNotice(app, 'light', 'unreachable-light.png');
      await waitFor('the reason on the error stream', () => /无法打开 http:\/\/127\.0\.0\.1:\d+\/landing\.html/.test(app.run.stderr()));
      const site = await startTestSite({ root: pages, port });
      try {
        // Tries come 2, 4, 8 s apart: the next one finds the server.
        await waitForPage(app, 'unreachable-back.png', 30000);
        assert.ok(site.requests.some((r) => r.path === '/landing.html'));

        // The server stops and starts again while the program runs: the
        // next load fails into the notice, and the page comes back by itself.
        await site.close();
        key(app, 'F5');
        await waitForNotice(app, 'light', 'unreachable-stopped.png');
        const again = await startTestSite({ root: pages, port });
        try {
          await waitForPage(app, 'unreachable-back-again.png', 30000);
        } finally {
          await again.close();
        }
      } finally {
        await site.close();
      }
    } finally {
      await stop(app.run);
      profile.remove();
    }
  });

  test('in the dark look, with 重试 on the keyboard', async () => {
    const port = await freePort();
    const profile = makeProfile();
    const app = await startPelt(profile, `http://127.0.0.1:${port}/landing.html`, DARK);
    try {
      await waitForNotice(app, 'dark', 'unreachable-dark.png');
      const site = await startTestSite({ root: pages, port });
      try {
        // Enter presses 重试 at once, well before the next try by itself.
        key(app, 'Return');
        await waitForPage(app, 'unreachable-dark-retried.png', 10000);
      } finally {
        await site.close();
      }
    } finally {
      await stop(app.run);
      profile.remove();
    }
  });

  test('a server that takes the connection and never answers ends in the notice', async () => {
    const held = [];
    const silent = createServer((socket) => held.push(socket));
    await new Promise((done) => silent.listen(0, '127.0.0.1', done));
    const profile = makeProfile();
    const app = await startPelt(profile, `http://127.0.0.1:${silent.address().port}/`);
    const started = Date.now();
    try {
      await waitFor('a connection to the silent server', () => held.length > 0);
      await waitForNotice(app, 'light', 'unreachable-silent.png', 60000);
      const waited = (Date.now() - started) / 1000;
      assert.ok(waited >= 25 && waited < 60, `the notice came after ${waited} s`);
      assert.match(app.run.stderr(), /在 30 秒内没有回应/);
    } finally {
      await stop(app.run);
      profile.remove();
      for (const socket of held) socket.destroy();
      silent.close();
    }
  });
});

describe('a server with a certificate of its own', () => {
  let folder;
  before(() => { folder = mkdtempSync(join(tmpdir(), 'pelt-certificates-')); });
  after(() => rmSync(folder, { recursive: true, force: true }));

  // A self-signed certificate for `host` (127.0.0.1 or localhost), made now.
  function makeCertificate(name, host = '127.0.0.1') {
    const key = join(folder, `${name}.key`);
    const cert = join(folder, `${name}.pem`);
    const alternative = host === '127.0.0.1' ? 'IP:127.0.0.1' : `DNS:${host}`;
    execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
      '-nodes', '-keyout', key, '-out', cert, '-days', '30', '-subj', `/CN=${host}/O=Pelt ${name}`,
      '-addext', `subjectAltName=${alternative}`], { stdio: 'ignore' });
    const pem = readFileSync(cert);
    return {
      tls: { key: readFileSync(key), cert: pem },
      sha256: new X509Certificate(pem).fingerprint256.replaceAll(':', '').toLowerCase(),
    };
  }

  const trustFile = (profile) => join(profile.data, 'app.ferrow.desktop', 'certificates.json');

  test('asked once, trusted, then straight in at the next start; a new certificate asks again', async () => {
    const first = makeCertificate('first');
    const port = await freePort();
    let site = await startTestSite({ root: pages, port, tls: first.tls });
    const profile = makeProfile();
    const address = site.url('/landing.html');
    try {
      let app = await startPelt(profile, address);
      try {
        await waitForNotice(app, 'light', 'certificate-light.png');
        assert.match(app.run.stderr(), new RegExp(`127\\.0\\.0\\.1 的证书不受信任（SHA-256 ${first.sha256}）`));
        assert.ok(!site.requests.some((r) => r.path === '/landing.html'), 'nothing of the page was asked for');
        // 重试 has the keyboard; the trust is the button before it.
        key(app, 'shift+Tab');
        key(app, 'Return');
        await waitForPage(app, 'certificate-trusted.png');
        assert.deepEqual(JSON.parse(readFileSync(trustFile(profile), 'utf8')), { '127.0.0.1': first.sha256 });
        screenshot(join(artifacts, 'certificate-trusted-bar.png'));
      } finally {
        await stop(app.run);
      }

      // A later start goes straight in, without asking.
      site.clearRequests();
      app = await startPelt(profile, address);
      try {
        await waitForPage(app, 'certificate-remembered.png');
        await waitFor('the remembered certificate let in', () => /127\.0\.0\.1 的证书是你信任过的那一张/.test(app.run.stderr()));
        assert.doesNotMatch(app.run.stderr(), /等待你的决定/);
      } finally {
        await stop(app.run);
      }

      // The server gets another certificate: the user is asked again, told
      // that it changed; the file keeps the old one until they choose.
      await site.close();
      const second = makeCertificate('second');
      site = await startTestSite({ root: pages, port, tls: second.tls });
      app = await startPelt(profile, address, DARK);
      try {
        await waitForNotice(app, 'dark', 'certificate-changed-dark.png');
        assert.match(app.run.stderr(), new RegExp(`127\\.0\\.0\\.1 的证书已更改（SHA-256 ${second.sha256}）`));
        assert.deepEqual(JSON.parse(readFileSync(trustFile(profile), 'utf8')), { '127.0.0.1': first.sha256 });
      } finally {
        await stop(app.run);
      }
    } finally {
      await site.close();
      profile.remove();
    }
  });

  test('a sign-in window on such a server: the notice in the window, then its page', async () => {
    const certificate = makeCertificate('provider', 'localhost');
    const provider = await startTestSite({ root: pages, tls: certificate.tls });
    const site = await startTestSite({ root: pages });
    const profile = makeProfile();
    // The site may open sign-in windows: the user said so before.
    mkdirSync(join(profile.data, 'app.ferrow.desktop'), { recursive: true });
    writeFileSync(join(profile.data, 'app.ferrow.desktop', 'permissions.json'),
      JSON.stringify({ [site.origin]: { popups: 'allow' } }));
    const app = await startPelt(profile, site.url(`/sign-in-app.html?provider=${encodeURIComponent(provider.crossOrigin)}`));
    try {
      await waitFor('the page', () => windowTitle(app.id) === 'app ready');
      await waitForColour('the page\'s button drawn', join(artifacts, 'sign-in-app.png'),
        () => onScreen(app, 400, 50), TARGET);
      const [x, y] = onScreen(app, 200, 50);
      xdotool('mousemove', '--sync', String(x), String(y));
      xdotool('click', '1');
      const host = new URL(provider.crossOrigin).host;
      const [popup] = await waitFor('the sign-in window', () => {
        const found = windowsNamed(host, app.run.pid);
        return found.length ? found : null;
      });
      // Below the popup's 32-pixel bar: the notice's page, and its card.
      const inPopup = (dx, dy) => {
        const g = geometry(popup);
        return [g.x + dx, g.y + 32 + dy];
      };
      await waitForShot('the notice in the sign-in window', join(artifacts, 'certificate-popup.png'), (shot) =>
        near(pixel(shot, ...inPopup(8, 8)), FACES.light.page) && near(pixel(shot, ...inPopup(60, 60)), FACES.light.card));
      assert.match(app.run.stderr(), /localhost 的证书不受信任/);
      assert.ok(!provider.requests.some((r) => r.path === '/sign-in-provider.html'));

      xdotool('windowactivate', '--sync', popup);
      xdotool('key', '--clearmodifiers', 'shift+Tab');
      xdotool('key', '--clearmodifiers', 'Return');
      await waitFor('the provider\'s page', () => provider.requests.some((r) => r.path === '/sign-in-provider.html'));
      await waitForShot('the provider\'s page in the sign-in window', join(artifacts, 'certificate-popup-trusted.png'),
        (shot) => near(pixel(shot, ...inPopup(8, 8)), WHITE) && near(pixel(shot, ...inPopup(400, 300)), WHITE));
      assert.deepEqual(JSON.parse(readFileSync(trustFile(profile), 'utf8')), { localhost: certificate.sha256 });
    } finally {
      await stop(app.run);
      await provider.close();
      await site.close();
      profile.remove();
    }
  });

  test('a trust file edited by hand trusts nothing and is left as it is', async () => {
    const certificate = makeCertificate('edited');
    const port = await freePort();
    const site = await startTestSite({ root: pages, port, tls: certificate.tls });
    const profile = makeProfile();
    const edited = `{"127.0.0.1": "${certificate.sha256.toUpperCase()}"}`;
    execFileSync('mkdir', ['-p', join(profile.data, 'app.ferrow.desktop')]);
    execFileSync('sh', ['-c', `printf '%s' '${edited}' > '${trustFile(profile)}'`]);
    const app = await startPelt(profile, site.url('/landing.html'));
    try {
      await waitForNotice(app, 'light', 'certificate-bad-file.png');
      assert.match(app.run.stderr(), /已忽略证书信任文件 .*certificates\.json（“127\.0\.0\.1” 的证书指纹不是 SHA-256/);
      await sleep(500);
      assert.equal(readFileSync(trustFile(profile), 'utf8'), edited);
    } finally {
      await stop(app.run);
      await site.close();
      profile.remove();
    }
  });
});

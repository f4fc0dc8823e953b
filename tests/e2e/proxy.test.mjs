// A proxy of the app's own, end to end: the site's requests and the
// program's own icon fetch go through the proxy named in settings.json. The
// site's address names a host that does not resolve, so the page can only
// load through the proxy; the proxy, a small HTTP one on loopback, records
// each request and forwards it to the local test site.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { createServer, request as httpRequest } from 'node:http';
import { startTestSite } from '../support/test-site.mjs';
import { launch, makeProfile, stop, waitFor, windowTitle } from './desktop.mjs';
import { pages, saveSettings, shellWindow } from './running-site.mjs';

const SITE_HOST = 'proxied.pelt.test';

// Forwards requests for SITE_HOST (any port) to the test site; refuses
// every other host, and tunnels (CONNECT), with 502.
async function startProxy(sitePort) {
  const requests = [];
  const server = createServer((incoming, answer) => {
    requests.push({ method: incoming.method, url: incoming.url, accept: incoming.headers.accept ?? '' });
    let target;
    try {
      target = new URL(incoming.url);
    } catch {
      target = null;
    }
    if (target === null || target.hostname !== SITE_HOST) {
      answer.writeHead(502).end();
      return;
    }
    const forward = httpRequest({
      host: '127.0.0.1', port: sitePort, method: incoming.method,
      path: target.pathname + target.search, headers: incoming.headers,
    }, (reply) => {
      answer.writeHead(reply.statusCode, reply.headers);
      reply.pipe(answer);
    });
    forward.on('error', () => answer.writeHead(502).end());
    incoming.pipe(forward);
  });
  server.on('connect', (incoming, socket) => {
    requests.push({ method: 'CONNECT', url: incoming.url, accept: '' });
    socket.end('HTTP/1.1 502 Bad Gateway\r\n\r\n');
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return {
    requests,
    address: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  };
}

describe('a proxy per app', () => {
  test('with "proxy" set, the site and its icon are fetched through it', async () => {
    const site = await startTestSite({ root: pages });
    const proxy = await startProxy(site.port);
    const profile = makeProfile();
    const address = `http://${SITE_HOST}:${site.port}`;
    saveSettings(profile, `${address}/proxied.html`, { proxy: proxy.address });
    const run = launch(profile);
    try {
      const id = await waitFor('the shell window', () => shellWindow(run.pid));
      await waitFor('the page through the proxy', () => windowTitle(id) === 'proxied', 60000);
      const seen = () => proxy.requests.map((r) => r.url);
      assert.ok(seen().includes(`${address}/proxied.html`), seen().join('\n'));
      await waitFor('the page\'s image through the proxy', () => seen().includes(`${address}/icon.svg?from-page`));
      // The program's own fetch of the page's icon, which asks for images.
      await waitFor('the icon through the proxy', () => proxy.requests.some(
        (r) => r.url === `${address}/proxied-icon.svg` && r.accept.startsWith('image/*')), 30000);
      assert.deepEqual(proxy.requests.filter((r) => !r.url.startsWith(address)), []);
      // Everything the site saw came through the proxy.
      assert.ok(site.requests.length > 0);
      assert.ok(site.requests.every((r) => r.host === `${SITE_HOST}:${site.port}`),
        site.requests.map((r) => r.host).join(', '));
    } finally {
      await stop(run);
      await proxy.close();
      await site.close();
      profile.remove();
    }
  });
});

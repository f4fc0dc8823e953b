// A small website for tests, served on loopback from tests/site/fixture.
//
// One server answers two origins: http://127.0.0.1:<port> and
// http://localhost:<port>. Pages write {{ORIGIN}} for their own origin and
// {{CROSS_ORIGIN}} for the other one, so a "cross-site" link is a real
// different origin. Every request is recorded.
//
// As a module:
//   const site = await startTestSite();
//   site.url('/links.html')        // http://127.0.0.1:<port>/links.html
//   site.crossUrl('/landing.html') // http://localhost:<port>/landing.html
//   site.requests                  // [{ method, path, host, headers, body, time }]
//   startTestSite({ attachments: { '/large.bin': { file: '/tmp/x', name: '大文件.bin' } } })
//                                  // serves the file from disk as an attachment
//   startTestSite({ tls: { key, cert } })
//                                  // https://127.0.0.1:<port>, with that key and certificate (PEM)
//   await site.waitForRequest((r) => r.path === '/landing.html', 2000)
//   await site.close()
//
// As a program (for tests of the real binary):
//   node tests/support/test-site.mjs [--port N] [--log FILE] [--no-favicon]
// prints one JSON line {"port", "origin", "crossOrigin"} once it listens, appends
// each request as a JSON line to FILE, and serves until SIGTERM or SIGINT (or,
// when its standard input is a pipe or socket, until that closes).

import { once } from 'node:events';
import { appendFileSync, createReadStream, fstatSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { createServer as createTlsServer } from 'node:https';
import { dirname, extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

export const fixtureRoot = join(dirname(fileURLToPath(import.meta.url)), '..', 'site', 'fixture');

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
  '.xhtml': 'application/xhtml+xml; charset=utf-8',
  '.xml': 'application/xml; charset=utf-8',
};

const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

// Serves `root` on 127.0.0.1 (and ::1 where it exists, so that "localhost"
// reaches it however the client resolves it) on `port` (0: a free one).
//   favicon: false answers /favicon.svg with 404, for a site without a root icon.
//   log: a file to which each request is appended as a JSON line.
//   attachments: paths answered with a file streamed from disk (however big)
//     and a Content-Disposition that offers it under `name`.
//   tls: { key, cert } (PEM) serves https instead of http.
export async function startTestSite({
  root = fixtureRoot, port = 0, favicon = true, log, attachments = {}, tls,
} = {}) {
  const scheme = tls ? 'https' : 'http';
  const makeServer = (listener) => (tls ? createTlsServer(tls, listener) : createServer(listener));
  const requests = [];
  const waiters = new Set();
  let actualPort = 0;

  const origins = () => ({
    same: `${scheme}://127.0.0.1:${actualPort}`,
    cross: `${scheme}://localhost:${actualPort}`,
  });

  const record = (entry) => {
    requests.push(entry);
    if (log) {
      appendFileSync(log, `${JSON.stringify(entry)}\n`);
    }
    for (const waiter of waiters) {
      if (waiter.predicate(entry)) {
        waiters.delete(waiter);
        clearTimeout(waiter.timer);
        waiter.resolve(entry);
      }
    }
  };

  const handle = (request, response, body) => {
    const url = new URL(request.url, 'http://placeholder');
    const host = request.headers.host ?? '';
    const { same, cross } = origins();
    // The page's own origin is the one it was asked for; the other is "cross".
    const ownOrigin = host.startsWith('localhost') ? cross : same;
    const otherOrigin = ownOrigin === same ? cross : same;

    record({
      method: request.method,
      path: url.pathname,
      search: url.search,
      host,
      headers: request.headers,
      body,
      time: Date.now(),
    });

    const send = (status, type, content, headers = {}) => {
      response.writeHead(status, {
        'Content-Type': type,
        'Cache-Control': 'no-store',
        ...headers,
      });
      response.end(request.method === 'HEAD' ? undefined : content);
    };

    if (url.pathname === '/submit' && request.method === 'POST') {
      const fields = new URLSearchParams(body);
      const items = [...fields].map(([k, v]) => `<li>${escapeHtml(k)}=${escapeHtml(v)}</li>`);
      send(
        200,
        CONTENT_TYPES['.html'],
        `<!doctype html><title>Submitted</title><h1>Submitted</h1><ul id="fields">${items.join('')}</ul>`,
      );
      return;
    }
    if (url.pathname === '/slow.html') {
      // A website that answers late: the page comes after ?ms= milliseconds.
      const timer = setTimeout(() => send(200, CONTENT_TYPES['.html'],
        '<!doctype html><title>Slow page</title><h1>Slow page</h1>'), Number(url.searchParams.get('ms') ?? 0));
      response.on('close', () => clearTimeout(timer));
      return;
    }
    if (url.pathname === '/redirect') {
      send(302, 'text/plain', 'redirect', { Location: url.searchParams.get('to') ?? '/landing.html' });
      return;
    }
    if (url.pathname.startsWith('/download/')) {
      // Any name under /download/ is a file offered as an attachment.
      const name = decodeURIComponent(url.pathname.slice('/download/'.length)) || 'download.bin';
      const size = Number(url.searchParams.get('bytes') ?? 64);
      const content = Buffer.alloc(size, 'pelt download fixture\n');
      const ascii = name.replace(/[^\x20-\x7e]|["\\]/g, '_');
      send(200, 'application/octet-stream', content, {
        'Content-Disposition': `attachment; filename="${ascii}"; filename*=UTF-8''${encodeURIComponent(name)}`,
        'Content-Length': String(size),
      });
      return;
    }
    if (Object.hasOwn(attachments, url.pathname)) {
      const { file, name } = attachments[url.pathname];
      const ascii = name.replace(/[^\x20-\x7e]|["\\]/g, '_');
      response.writeHead(200, {
        'Content-Type': 'application/octet-stream',
        'Content-Length': String(statSync(file).size),
        'Content-Disposition': `attachment; filename="${ascii}"; filename*=UTF-8''${encodeURIComponent(name)}`,
        'Cache-Control': 'no-store',
      });
      if (request.method === 'HEAD') {
        response.end();
      } else {
        createReadStream(file).pipe(response);
      }
      return;
    }
    if (url.pathname === '/favicon.svg' && !favicon) {
      send(404, 'text/plain', 'no root icon');
      return;
    }

    let relative = decodeURIComponent(url.pathname);
    if (relative.endsWith('/')) {
      relative += 'index.html';
    }
    const file = normalize(join(root, relative));
    if (!file.startsWith(root + sep)) {
      send(403, 'text/plain', 'outside the fixture');
      return;
    }
    let content;
    try {
      if (!statSync(file).isFile()) {
        throw new Error('not a file');
      }
      content = readFileSync(file);
    } catch {
      send(404, 'text/plain', 'not found');
      return;
    }
    const type = CONTENT_TYPES[extname(file).toLowerCase()] ?? 'application/octet-stream';
    if (type.startsWith('text/html') || type.includes('xml')) {
      // Pages (HTML, XHTML, SVG) may name the two origins.
      content = content
        .toString('utf8')
        .replaceAll('{{ORIGIN}}', ownOrigin)
        .replaceAll('{{CROSS_ORIGIN}}', otherOrigin)
        .replaceAll('{{PORT}}', String(actualPort));
    }
    send(200, type, content);
  };

  const listener = (request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      try {
        handle(request, response, Buffer.concat(chunks).toString('utf8'));
      } catch (error) {
        response.writeHead(500, { 'Content-Type': 'text/plain' });
        response.end(String(error));
      }
    });
  };

  const servers = [makeServer(listener)];
  servers[0].listen(port, '127.0.0.1');
  await once(servers[0], 'listening');
  actualPort = servers[0].address().port;

  const v6 = makeServer(listener);
  try {
    v6.listen(actualPort, '::1');
    await once(v6, 'listening');
    servers.push(v6);
  } catch {
    // No IPv6 loopback here: "localhost" resolves to 127.0.0.1 alone.
  }

  const { same, cross } = origins();
  return {
    port: actualPort,
    origin: same,
    crossOrigin: cross,
    url: (path = '/') => new URL(path, same).href,
    crossUrl: (path = '/') => new URL(path, cross).href,
    requests,
    clearRequests: () => {
      requests.length = 0;
    },
    // Resolves with the first request (already recorded or yet to come) that
    // matches; rejects after `timeout` ms.
    waitForRequest: (predicate, timeout = 5000) => {
      const seen = requests.find(predicate);
      if (seen) {
        return Promise.resolve(seen);
      }
      return new Promise((resolve, reject) => {
        const waiter = { predicate, resolve };
        waiter.timer = setTimeout(() => {
          waiters.delete(waiter);
          reject(new Error(`no matching request within ${timeout} ms`));
        }, timeout);
        waiters.add(waiter);
      });
    },
    close: async () => {
      for (const waiter of waiters) {
        clearTimeout(waiter.timer);
      }
      waiters.clear();
      await Promise.all(
        servers.map((server) => {
          server.closeAllConnections();
          return new Promise((resolve) => server.close(resolve));
        }),
      );
    },
  };
}

const runAsProgram = async () => {
  const args = process.argv.slice(2);
  const option = (name) => {
    const at = args.indexOf(name);
    return at >= 0 ? args[at + 1] : undefined;
  };
  const site = await startTestSite({
    port: Number(option('--port') ?? 0),
    log: option('--log'),
    favicon: !args.includes('--no-favicon'),
  });
  process.stdout.write(
    `${JSON.stringify({ port: site.port, origin: site.origin, crossOrigin: site.crossOrigin })}\n`,
  );
  const stop = async () => {
    await site.close();
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  const input = fstatSync(0);
  if (input.isFIFO() || input.isSocket()) {
    process.stdin.on('end', stop);
    process.stdin.resume();
  }
};

if (process.argv[1] && fileURLToPath(import.meta.url) === normalize(process.argv[1])) {
  await runAsProgram();
}

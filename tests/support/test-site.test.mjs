// The test website's server: both origins, templating, the special endpoints
// and the request record.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { startTestSite } from './test-site.mjs';

let site;

before(async () => {
  site = await startTestSite();
});

after(async () => {
  await site?.close();
});

test('serves both origins on one port', async () => {
  assert.equal(site.origin, `http://127.0.0.1:${site.port}`);
  assert.equal(site.crossOrigin, `http://localhost:${site.port}`);
  for (const url of [site.url('/landing.html'), site.crossUrl('/landing.html')]) {
    const response = await fetch(url);
    assert.equal(response.status, 200, url);
    assert.match(response.headers.get('content-type'), /^text\/html/);
    assert.match(await response.text(), /<title>Landing<\/title>/);
  }
});

test('a page names its own origin and the other one', async () => {
  const same = await (await fetch(site.url('/links.html'))).text();
  assert.ok(same.includes(`href="${site.crossOrigin}/landing.html?from=cross-site"`));
  assert.ok(same.includes(`href="${site.origin}/links.html#section"`));
  const cross = await (await fetch(site.crossUrl('/links.html'))).text();
  assert.ok(cross.includes(`href="${site.origin}/landing.html?from=cross-site"`));
  assert.ok(!cross.includes('{{'));
});

test('records requests and waits for one', async () => {
  const waiting = site.waitForRequest((r) => r.path === '/landing.html' && r.search === '?waited=1');
  await fetch(site.crossUrl('/landing.html?waited=1'));
  const request = await waiting;
  assert.equal(request.method, 'GET');
  assert.equal(request.host, `localhost:${site.port}`);
  assert.ok(site.requests.includes(request));
  await assert.rejects(site.waitForRequest(() => false, 50), /no matching request/);
});

test('answers a form post with its fields', async () => {
  const response = await fetch(site.url('/submit'), {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: 'q=hello+pelt&x=%3Cb%3E',
  });
  assert.equal(response.status, 200);
  const text = await response.text();
  assert.ok(text.includes('<li>q=hello pelt</li>'));
  assert.ok(text.includes('<li>x=&#60;b&#62;</li>'));
  const recorded = site.requests.find((r) => r.path === '/submit');
  assert.equal(recorded.body, 'q=hello+pelt&x=%3Cb%3E');
});

test('offers any file under /download/ as an attachment', async () => {
  const plain = await fetch(site.url('/download/report.txt'));
  assert.equal(plain.status, 200);
  assert.equal(
    plain.headers.get('content-disposition'),
    `attachment; filename="report.txt"; filename*=UTF-8''report.txt`,
  );
  assert.equal((await plain.arrayBuffer()).byteLength, 64);

  const named = await fetch(site.url(`/download/${encodeURIComponent('报告 1.txt')}?bytes=1000`));
  assert.equal(
    named.headers.get('content-disposition'),
    `attachment; filename="__ 1.txt"; filename*=UTF-8''${encodeURIComponent('报告 1.txt')}`,
  );
  assert.equal((await named.arrayBuffer()).byteLength, 1000);
});

test('serves a file from disk as an attachment under its own name', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'pelt-site-'));
  const file = join(folder, 'data');
  const bytes = Buffer.from(Array.from({ length: 70000 }, (_, i) => i % 251));
  writeFileSync(file, bytes);
  const own = await startTestSite({ attachments: { '/large.bin': { file, name: '大文件 1.bin' } } });
  try {
    const response = await fetch(own.url('/large.bin'));
    assert.equal(response.status, 200);
    assert.equal(response.headers.get('content-length'), '70000');
    assert.equal(
      response.headers.get('content-disposition'),
      `attachment; filename="___ 1.bin"; filename*=UTF-8''%E5%A4%A7%E6%96%87%E4%BB%B6%201.bin`,
    );
    assert.deepEqual(Buffer.from(await response.arrayBuffer()), bytes);
  } finally {
    await own.close();
    rmSync(folder, { recursive: true, force: true });
  }
});

test('redirects, 404 and nothing outside the fixture', async () => {
  const redirect = await fetch(site.url('/redirect?to=/landing.html?from=redirect'), {
    redirect: 'manual',
  });
  assert.equal(redirect.status, 302);
  assert.equal(redirect.headers.get('location'), '/landing.html?from=redirect');
  assert.equal((await fetch(site.url('/missing.html'))).status, 404);
  assert.equal((await fetch(site.url('/..%2F..%2Fpackage.json'))).status, 403);
  assert.equal((await fetch(site.url('/icons/site.svg'))).headers.get('content-type'), 'image/svg+xml');
});

test('a site without a root icon', async () => {
  const bare = await startTestSite({ favicon: false });
  try {
    assert.equal((await fetch(bare.url('/favicon.svg'))).status, 404);
    assert.equal((await fetch(site.url('/favicon.svg'))).status, 200);
  } finally {
    await bare.close();
  }
});

test('runs as a program: prints its origins and logs requests', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'pelt-site-'));
  const log = join(folder, 'requests.jsonl');
  const program = fileURLToPath(new URL('./test-site.mjs', import.meta.url));
  const child = spawn(process.execPath, [program, '--log', log], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  try {
    const [line] = await once(createInterface({ input: child.stdout }), 'line');
    const { port, origin, crossOrigin } = JSON.parse(line);
    assert.equal(origin, `http://127.0.0.1:${port}`);
    assert.equal(crossOrigin, `http://localhost:${port}`);
    assert.equal((await fetch(`${origin}/landing.html?logged=1`)).status, 200);
    const entries = readFileSync(log, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.deepEqual(
      entries.map((e) => [e.method, e.path, e.search]),
      [['GET', '/landing.html', '?logged=1']],
    );
  } finally {
    const exited = once(child, 'exit');
    child.stdin.end();
    const [code] = await exited;
    assert.equal(code, 0, 'closing its input ends it cleanly');
    rmSync(folder, { recursive: true, force: true });
  }
});

// The static website both programs show in the start-up benchmark: about
// 95 KB of markup, styles and pictures, made the same way every time, plus a
// page for the soak that changes its title, icon and theme every 100 ms.
import { createServer } from 'node:http';

export const SITE_TITLE = 'Bench site';

const paragraph = (n) =>
  `<p>Paragraph ${n}. ` +
  'A static page of ordinary prose, the kind a documentation site or a news article serves: ' +
  'headings, paragraphs, a list, a table and a few small pictures, with no script running. '.repeat(3) +
  '</p>';

function section(n) {
  const rows = Array.from({ length: 6 }, (_, r) =>
    `<tr><td>Row ${r + 1}</td><td>${(n * 7 + r) % 97}</td><td>${(n * 13 + r * 3) % 89} ms</td></tr>`).join('');
  return `<section id="s${n}"><h2>Section ${n}</h2>
<img src="/pictures/${n % 6}.svg" width="160" height="90" alt="Picture ${n % 6}">
${paragraph(n * 3)}${paragraph(n * 3 + 1)}
<ul><li>First point of section ${n}</li><li>Second point</li><li>Third point</li></ul>
<table><thead><tr><th>Name</th><th>Value</th><th>Time</th></tr></thead><tbody>${rows}</tbody></table>
${paragraph(n * 3 + 2)}</section>`;
}

const indexHtml = `<!doctype html>
<html lang="en" data-theme="light"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${SITE_TITLE}</title>
<link rel="icon" type="image/svg+xml" href="/icon.svg">
<link rel="stylesheet" href="/style.css"></head>
<body><header><img src="/icon.svg" width="32" height="32" alt=""><h1>${SITE_TITLE}</h1>
<nav>${Array.from({ length: 12 }, (_, n) => `<a href="#s${n}">Section ${n}</a>`).join(' ')}</nav></header>
<main>${Array.from({ length: 46 }, (_, n) => section(n)).join('\n')}</main>
<footer><p>The end of the page.</p></footer></body></html>`;

const rule = (n) =>
  `.block-${n} { margin: ${n % 5}px ${n % 7}px; padding: ${n % 3}px; color: #${(0x202020 + n * 0x030507).toString(16).slice(-6)}; ` +
  `border-left: ${n % 4}px solid #${(0x406080 + n * 0x010203).toString(16).slice(-6)}; }\n`;

const styleCss = `html { font: 16px/1.5 sans-serif; color: #1e2a24; background: #fbfcfa; }
body { margin: 0 auto; max-width: 900px; padding: 0 24px; }
header { display: flex; flex-wrap: wrap; align-items: center; gap: 12px; border-bottom: 1px solid #ccd; }
nav a { margin-right: 8px; color: #245d47; }
section { margin: 32px 0; } img { float: right; margin: 0 0 8px 16px; }
table { border-collapse: collapse; width: 100%; } td, th { border: 1px solid #dde; padding: 4px 8px; }
${Array.from({ length: 90 }, (_, n) => rule(n)).join('')}`;

const picture = (n) => `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 90">
<rect width="160" height="90" fill="hsl(${n * 60}, 40%, 85%)"/>
${Array.from({ length: 14 }, (_, i) =>
    `<circle cx="${(i * 23 + n * 7) % 160}" cy="${(i * 17 + n * 11) % 90}" r="${4 + (i % 5) * 3}" fill="hsl(${(n * 60 + i * 20) % 360}, 50%, 55%)" opacity="0.7"/>`).join('\n')}
</svg>`;

const icon = (colour) =>
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><circle cx="8" cy="8" r="7" fill="${colour}"/></svg>`;

// Changes title, icon and theme every 100 ms for `seconds`, then stays.
// Clicks are counted by the server, so the benchmark knows they landed.
const soakHtml = `<!doctype html>
<html lang="en" data-theme="light"><head><meta charset="utf-8"><title>Soak 0</title>
<link rel="icon" type="image/svg+xml" href="/soak-icon/0.svg">
<style>html[data-theme=dark] { background: #141916; color: #edf2e9; } body { font: 20px sans-serif; margin: 0; height: 100vh; }</style>
</head><body><p id="state">changing</p><script>
const seconds = Number(new URLSearchParams(location.search).get('seconds') || 600);
const started = performance.now();
const link = document.querySelector('link[rel=icon]');
let step = 0;
const timer = setInterval(() => {
  step += 1;
  document.title = 'Soak ' + step;
  link.href = '/soak-icon/' + (step % 16) + '.svg';
  document.documentElement.dataset.theme = step % 2 ? 'dark' : 'light';
  if (performance.now() - started > seconds * 1000) {
    clearInterval(timer);
    document.title = 'Soak done';
    document.getElementById('state').textContent = 'done';
  }
}, 100);
document.addEventListener('click', () => { fetch('/clicked', { method: 'POST' }).catch(() => {}); });
</script></body></html>`;

function files() {
  const table = new Map([
    ['/', ['text/html; charset=utf-8', indexHtml]],
    ['/style.css', ['text/css; charset=utf-8', styleCss]],
    ['/icon.svg', ['image/svg+xml', icon('#3a7')]],
    ['/favicon.svg', ['image/svg+xml', icon('#37a')]],
    ['/soak.html', ['text/html; charset=utf-8', soakHtml]],
  ]);
  for (let n = 0; n < 6; n++) table.set(`/pictures/${n}.svg`, ['image/svg+xml', picture(n)]);
  for (let n = 0; n < 16; n++) table.set(`/soak-icon/${n}.svg`, ['image/svg+xml', icon(`hsl(${n * 22}, 60%, 45%)`)]);
  return table;
}

// Bytes of the static site (the page and everything it loads).
export function siteBytes() {
  let total = 0;
  for (const [path, [, body]] of files()) {
    if (path === '/' || path === '/style.css' || path === '/icon.svg' || path.startsWith('/pictures/'))
      total += Buffer.byteLength(body);
  }
  return total;
}

export async function startBenchSite() {
  const table = files();
  let clicks = 0;
  // When each path was asked for, on the monotonic clock in microseconds.
  const asked = [];
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    asked.push({ path, at: Number(process.hrtime.bigint() / 1000n) });
    if (path === '/clicked') {
      clicks += 1;
      response.writeHead(204).end();
      return;
    }
    const found = table.get(path);
    if (!found) {
      response.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
      return;
    }
    response.writeHead(200, { 'content-type': found[0], 'cache-control': 'no-cache' }).end(found[1]);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    url: (path = '/') => origin + path,
    clicks: () => clicks,
    // The first time `path` was asked for at or after `sinceUs`, or null.
    askedAfter: (path, sinceUs) => asked.find((entry) => entry.path === path && entry.at >= sinceUs)?.at ?? null,
    close: () => new Promise((done) => server.close(done)),
  };
}

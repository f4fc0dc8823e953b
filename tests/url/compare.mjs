#!/usr/bin/env node
// Compares Pelt's URL parser (through the url-check tool) with the URL
// parser of the JavaScript engine running this script, input by input, and
// with whatwg-url, the URL Standard's reference implementation, which tells
// whether a difference is the engine lagging behind the Standard.
//
//   node compare.mjs --url-check build/tests/url/url-check [--count 5000] [--seed 1]
//                    [--sweep] [--show 20] [--write-seeds DIR]
//
// --sweep adds every Unicode scalar value inside a domain label. Prints the
// number of inputs, the agreement, and the first differences. A difference
// from the engine where the reference implementation gives our answer is
// listed as the engine's; any other difference involving an http or https URL
// (on either side), or a site address test that matches neither, makes the
// exit status 1; 77 means the reference implementation is not installed.
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { buildCorpus, codePointSweep } from './corpus.mjs';

const { values: options } = parseArgs({
  options: {
    'url-check': { type: 'string' },
    count: { type: 'string', default: '5000' },
    seed: { type: 'string', default: '1' },
    sweep: { type: 'boolean', default: false },
    show: { type: 'string', default: '20' },
    'write-seeds': { type: 'string' },
  },
});

const corpus = buildCorpus({ seed: Number(options.seed), count: Number(options.count) });
if (options.sweep) {
  for (const line of codePointSweep()) {
    corpus.push(line);
  }
}

if (options['write-seeds']) {
  mkdirSync(options['write-seeds'], { recursive: true });
  corpus.forEach((bytes, i) => writeFileSync(join(options['write-seeds'], `seed-${i}`), bytes));
  console.log(`wrote ${corpus.length} seed files to ${options['write-seeds']}`);
  if (!options['url-check']) {
    process.exit(0);
  }
}
if (!options['url-check']) {
  console.error('usage: compare.mjs --url-check PATH [--count N] [--seed N] [--sweep] [--show N]');
  process.exit(2);
}

// The reference implementation comes from the repository's npm packages.
let ReferenceURL;
try {
  ({ URL: ReferenceURL } = await import('whatwg-url'));
} catch {
  console.error('whatwg-url is not installed: run `npm ci` in the repository first');
  process.exit(77);
}

const NEWLINE = 0x0a;
const total = corpus.reduce((sum, line) => sum + line.length + 1, 0);
const input = new Uint8Array(total);
let offset = 0;
for (const line of corpus) {
  input.set(line, offset);
  offset += line.length;
  input[offset++] = NEWLINE;
}

const run = spawnSync(options['url-check'], [], { input, maxBuffer: 1 << 30 });
if (run.status !== 0) {
  console.error(`url-check failed: status ${run.status}, signal ${run.signal}`);
  console.error(run.stderr.toString());
  process.exit(2);
}
const outputs = run.stdout.toString('utf8').split('\n');
outputs.pop();
if (outputs.length !== corpus.length) {
  console.error(`url-check answered ${outputs.length} lines for ${corpus.length} inputs`);
  process.exit(2);
}

const INCOMPLETE = '请输入完整网址，例如 https://example.com';
const UNREACHABLE = '请输入可访问的 HTTP 或 HTTPS 网站地址';
const RESERVED = new Set(['app.pelt.localhost', 'ipc.pelt.localhost']);

function parseWith(Parser, text) {
  try {
    return new Parser(text);
  } catch {
    return null;
  }
}

// check_site_url as a page would write it on top of the given parser.
function siteWith(Parser, text) {
  const url = parseWith(Parser, text.replace(/^\p{White_Space}+|\p{White_Space}+$/gu, ''));
  if (!url) {
    return INCOMPLETE;
  }
  const host = url.hostname.replace(/\.$/, '');
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || url.hostname === '' || RESERVED.has(host)) {
    return UNREACHABLE;
  }
  return url.href;
}

const isWeb = (href) => href !== null && /^https?:/.test(href);
// Keep a leading U+FEFF: the parser sees it, as new URL() does in a page.
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
let agree = 0;
let siteAgree = 0;
const engineDifferences = [];
const webDifferences = [];
const otherDifferences = [];
const siteDifferences = [];

corpus.forEach((bytes, i) => {
  const text = decoder.decode(bytes);
  const ours = JSON.parse(outputs[i]);
  const mine = ours.failure ? null : ours.href;
  const engine = parseWith(URL, text)?.href ?? null;
  if (ours.input !== text) {
    otherDifferences.push({ input: text, reason: 'input read differently', ours: ours.input });
  }
  // The site test is judged against the engine and against the reference
  // implementation; it must give one of their answers.
  const siteExpected = [siteWith(URL, text), siteWith(ReferenceURL, text)];
  if (mine === engine) {
    ++agree;
  } else {
    const reference = parseWith(ReferenceURL, text)?.href ?? null;
    const entry = { input: text, ours: mine ?? 'failure', engine: engine ?? 'failure' };
    if (reference === mine) {
      engineDifferences.push(entry);
    } else {
      entry.reference = reference ?? 'failure';
      (isWeb(mine) || isWeb(engine) ? webDifferences : otherDifferences).push(entry);
    }
  }
  if (siteExpected.includes(ours.site)) {
    ++siteAgree;
  } else {
    siteDifferences.push({ input: text, ours: ours.site, expected: siteExpected });
  }
});

// Rough kinds of the engine's departures from the Standard, for the summary.
function departureKind({ ours, engine }) {
  if (ours !== 'failure' && engine !== 'failure') {
    if (ours.replaceAll('%5E', '^') === engine.replaceAll('%5E', '^')) {
      return "'^' in a path (the Standard encodes it)";
    }
    if (ours.replace(/%20([?#])/, ' $1') === engine) {
      return 'space before ? or # in an opaque path';
    }
    const path = engine.replace(/[?#].*$/, '');
    if (/\/\.\.?(\/|$)/.test(path) || /\/%2e/i.test(path)) {
      return 'dot segments the engine leaves unresolved';
    }
    if (!/^(https?|wss?|ftp|file):/.test(ours)) {
      return 'dot segments in a non-special path';
    }
    if (ours.startsWith('file:')) {
      return 'file path that only looks like a drive letter';
    }
  }
  if (ours === 'failure' && /xn--/.test(engine)) {
    return 'IDNA: bidi rule or an xn-- label that decodes to ASCII';
  }
  return 'other';
}

const percent = (n) => ((100 * n) / corpus.length).toFixed(3);
console.log(`engine: node ${process.versions.node}, ada ${process.versions.ada ?? '?'}`);
console.log(`inputs: ${corpus.length}`);
console.log(`href agreement with the engine: ${agree}/${corpus.length} (${percent(agree)} %)`);
console.log(
  `differences where the reference implementation agrees with us: ${engineDifferences.length}` +
    ` (http(s) on either side: ${engineDifferences.filter((e) => isWeb(e.ours) || isWeb(e.engine)).length})`,
);
console.log(`differences with http(s) on either side, reference disagreeing: ${webDifferences.length}`);
console.log(`other differences: ${otherDifferences.length}`);
console.log(`site test agreement: ${siteAgree}/${corpus.length} (${percent(siteAgree)} %)`);

const kinds = new Map();
for (const entry of engineDifferences) {
  const kind = departureKind(entry);
  kinds.set(kind, (kinds.get(kind) ?? 0) + 1);
}
for (const [kind, n] of [...kinds].sort((a, b) => b[1] - a[1])) {
  console.log(`  engine departs from the Standard, ${kind}: ${n}`);
}

const show = Number(options.show);
for (const [title, list] of [
  ['http(s) differences', webDifferences],
  ['site test differences', siteDifferences],
  ['other differences', otherDifferences],
  ['differences where the engine departs from the Standard', engineDifferences],
]) {
  if (list.length === 0 || show === 0) {
    continue;
  }
  console.log(`\nfirst ${Math.min(show, list.length)} ${title}:`);
  for (const entry of list.slice(0, show)) {
    console.log(JSON.stringify(entry));
  }
}

process.exit(webDifferences.length === 0 && siteDifferences.length === 0 ? 0 : 1);

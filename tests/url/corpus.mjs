// Builds the URL conformance corpus: hand-picked edge cases, combinations of
// component pools, and seeded random mutations of both. The same seed and
// count always give the same lines. Each entry is a Uint8Array (one line,
// without the newline), so invalid UTF-8 can be part of the corpus.

const encoder = new TextEncoder();

export function rng(seed) {
  // mulberry32: small, fast and good enough to spread test cases.
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const schemes = [
  'http', 'https', 'HTTP', 'HtTpS', 'ws', 'wss', 'ftp', 'file', 'FILE', 'foo', 'sc', 'mailto',
  'data', 'javascript', 'blob', 'a+b-c.d', 'h', 'http2', '1http', 'ht tp', 'ht\ttp', 'xn--',
];

const ipv4Hosts = [
  '127.0.0.1', '0', '1', '4294967295', '4294967296', '0x7f000001', '0X7F.1', '017700000001',
  '0177.0.0.1', '0x7f.0x0.0x0.0x1', '1.2.3', '1.2', '1.256', '1.2.65535', '1.2.65536',
  '1.16777215', '1.16777216', '255.255.255.255', '256.0.0.1', '1.2.3.4.', '1.2.3.4..',
  '1.2.3.4.5', '1..2', '.1.2.3', '0x', '0x.0x', '0xg', '09', '08.1', '0.0.0.0', '00000',
  '0x0000000000001', '1.2.3.0x', 'foo.1', 'foo.0x10', 'foo.0xg', 'foo.09', 'foo.1.',
  '1.2.3.4%2e', '%31.2.3.4', '１２７.０.０.１', '127。0。0。1', '0xffffffff', '0x100000000',
  '999999999999999999999', '1.2.3.999999999999', 'a.b.c.0x', '0..0', '1.2.3.4.5.', '123abc',
];

const ipv6Hosts = [
  '[::]', '[::1]', '[1::]', '[1:2:3:4:5:6:7:8]', '[1:2:3:4:5:6:7:8:9]', '[1::2::3]',
  '[0:0:0:0:0:0:0:0]', '[0:0:1:0:0:0:0:0]', '[1:0:0:2:0:0:0:3]', '[::ffff:1.2.3.4]',
  '[::1.2.3.4]', '[::1.2.3]', '[::1.2.3.4.5]', '[::1.2.3.256]', '[::01.2.3.4]', '[::1.2.3.04]',
  '[1:2:3:4:5:6:1.2.3.4]', '[1:2:3:4:5:6:7:1.2.3.4]', '[FFFF::ABCD]', '[::fffff]', '[12345::]',
  '[:1]', '[1:]', '[1::2:]', '[:::]', '[]', '[', '[::1', '::1]', '[::1]]', '[[::1]]',
  '[::%31]', '[0:0::0:0:8]', '[2001:db8::ff00:42:8329]', '[2001:0db8:0000:0000:0000:ff00:0042:8329]',
  '[::1%eth0]', '[ ::1]', '[::1.2.3.4x]', '[1:2:3:4:5:6:7::]', '[::2:3:4:5:6:7:8]',
  '[1:0:0:0:0:0:0:0]', '[0:0:0:0:0:0:0:1]', '[1:0:2:0:0:3:0:0]', '[v1.x]', '[::ffff:0:0]',
];

const idnHosts = [
  'example.com', 'EXAMPLE.COM', 'ex%41mple.com', 'ex%2Eample.com', 'bücher.de', 'BÜCHER.de',
  'xn--bcher-kva.de', 'XN--BCHER-KVA.DE', 'xn--bcher-kva.xn--bcher-kva', 'faß.de', 'ß.de',
  'xn--zca.de', 'ς.com', 'xn--3xa.com', 'σ.com', 'Σ.com', '💩.la', 'xn--ls8h.la', '☃.net',
  '\u2603\uFE0F.net', 'a\u200Db.com', 'a\u200Cb.com', '\u0915\u094D\u200D\u0937.com',
  '\u0628\u200C\u0628.com', 'a\u00ADb.com', '\u00AD', '\u00AD.com', 'a\uFEFFb.com',
  '\u05D0\u05D1.com', '\u05D0a.com', 'a\u05D0.com', '\u05D01.com', '1\u05D0.com',
  '\u0627\u0661.com', '\u0627\u06F1.com', '\u0661\u06F1.com', '\u05D0.\u0627.com', '\u05D0.1a.com',
  'ＥＸＡＭＰＬＥ．ＣＯＭ', 'example。com', 'example｡com', 'example．com', 'ｅｘａｍｐｌｅ.com',
  '\u0301a.com', 'a\u0301.com', 'xn--', 'xn--.com', 'xn--a.com', 'xn--abc-.com', 'xn---.com',
  'xn--ñ.com', 'xn--ls8h-.la', 'xn--zca', 'xn--55qx5d.cn', '中国.cn', '日本語.jp',
  '\u0130.com', 'İstanbul.tr', 'Ⅻ.com', 'ﬁ.com', 'ǅ.com', '\u2488.com', '①.com', 'a\u2024b',
  '\u3002', 'a\u3002\u3002b', '-a-.com', 'a--b.com', 'ab--c.com', '-.com', 'a-.com',
  '%F0%9F%92%A9.la', '%C3%BC.de', '%FF.com', '%C3.com', '%00.com', '%zz.com', '%.com',
  '%25.com', 'a%20b.com', 'a b.com', 'a<b.com', 'a^b.com', 'a|b.com', 'a%7Cb.com', 'a\u007Fb.com',
  'a\u0001b.com', '\uFFFD.com', '\uD83D\uDE00.com', 'x\u0080y.com', 'ex\u200Bample.com',
  'localhost', 'LOCALHOST', 'app.pelt.localhost', 'APP.PELT.LOCALHOST.', 'ipc.pelt.localhost',
  'app.pelt.localhost..', 'x.app.pelt.localhost', 'app%2Epelt.localhost', 'ａｐｐ．ｐｅｌｔ．localhost',
  'a'.repeat(63) + '.com', 'a'.repeat(64) + '.com', 'é'.repeat(70) + '.com', 'a..b', '.', '..',
  '.a', 'a.', 'xn--4ca0b.de', 'xn--4CA0B.de', 'xn--nxasmq6b.com', '\u1100\u1161.kr', '\u0e01.th',
  '\u0d15\u0d4d\u200d.in', '\u0d15\u200d.in', 'a\u0300\u0300.com', '\u2F00.com', '\u33A1.com',
  '\u{1D400}.com', '\u{E0001}.com', '\u{10FFFF}.com', '\uFDD0.com', '\u0000', 'a\u0000b',
];

const opaqueHosts = [
  'host', 'HOST', 'h%41st', 'hö', 'h\u0000', 'h ost', 'h#', 'h^', 'h|', 'h%', '%zz', 'x%00',
  '[::1]', '[::1', 'a@b', 'h<', 'h"', 'h`', 'h{}', '\u00FF', 'xn--a', '💩', '1.2.3.4', '0x1',
];

const userinfos = [
  '', 'user@', 'user:pass@', ':pass@', 'user:@', ':@', '@', 'u@v@', 'u:p:q@', 'ü:ß@',
  'a b:c"d@', 'a%40b@', 'a/b@', 'a;b=c@', 'a[b]@', 'a\\b@', 'a|b^c@', 'u%zz@', 'a#b@',
  'u:p@h@', "'@", '`{}@', 'a\tb@',
];

const ports = [
  '', ':', ':80', ':443', ':8080', ':0', ':00080', ':65535', ':65536', ':99999999999',
  ':21', ':-1', ':1a', ':８０', ': 80', ':80 ', ':+80', ':0x50', '::80', ':443:', ':1e3',
];

const paths = [
  '', '/', '/a', '/a/b/c', '/a/./b', '/a/../b', '/../..', '/a/b/..', '/a/b/.', '/.', '/..',
  '/%2e', '/%2E%2e', '/.%2e', '/%2e./x', '/a/%2e%2e/b', '/a/%2e%2e%2f', '/..\\..', '\\a\\b',
  '/a b', '/a"b', '/a<b>', '/a`b', '/a{b}', '/a^b', '/a|b', '/a#b', '/a?b', '/a%b', '/a%zz',
  '/ü', '/%C3%BC', '/\u0000', '/\u007F', '/\u00A0', '//', '///a', '/a//b', '/C:', '/C|/x',
  '/c:/x/..', '/C:/..', '/C:/../..', '/C|', '/C%3A', '/C:x', "/a'b", '/a;b=c', '/a@b', '/[x]',
  '/\uD83D\uDE00', '/\u3000', 'a', '..', '.', '/./.', '/a/b/../../..', '/%2e%2e%2e',
];

const queries = [
  '', '?', '?a=b', "?a'b", '?a b', '?a"b', '?a<b>', '?a#b', '?ü', '?%', '?%zz', '??', '?a`b',
  '?{}', '?a|b', '?\u0000', '?\u007F', '?/?\\', '?\uD83D\uDE00',
];

const fragments = [
  '', '#', '#a', '#a b', '#a"b', '#<>', '#`', '##', '#ü', '#%', '#?', '#\u0000', '#{}', '#^|',
];

const whole = [
  '', ' ', '\u0000', 'http:', 'http:/', 'http://', 'http:///', 'http:////', 'http:\\\\', 'http:/\\x',
  'http:x', 'http:/x', 'http:\\\\x', 'https:example.com', 'http://@', 'http://@x', 'http://:@x',
  'http://x@', 'http://:80', 'http://x:80', 'http://x:', 'http://[::1]:80', 'http://[::1]x',
  'file:', 'file:/', 'file://', 'file:///', 'file:////', 'file://localhost', 'file://localhost/',
  'file://LOCALHOST/x', 'file://host', 'file://host/x', 'file:///C:', 'file:///C:/', 'file://C:',
  'file://C:/x', 'file:C:', 'file:C|/x', 'file:/C|/../..', 'file:///C:/../../x', 'file:\\\\host\\x',
  'file://1.2.3/x', 'file://[::1]/', 'file://%41/', 'file://ü/', 'file://xn--a/', 'file:?q', 'file:#f',
  'file://host:80/', 'file://user@host/', 'file:..', 'file:/..', 'file:C:/x/../../y',
  'foo:', 'foo:/', 'foo://', 'foo:///', 'foo://///', 'foo:/.//x', 'foo:/..//x', 'foo://x',
  'foo://x:', 'foo://x:8080', 'foo://:1', 'foo://@x', 'foo://u@', 'foo:/a/../..//b', 'foo:a b',
  'foo: a', 'foo:a ?b', 'foo:a #b', 'foo:a\u0000b', 'foo:ü', 'foo:%', 'foo:?a b', 'foo:#a b',
  'foo://h/p?q#f', 'foo:/x//y', 'foo:////x', 'foo:/./x', 'mailto:a@b.c', 'mailto:user@example.com',
  'javascript:alert(1)', 'data:text/html,<b>x</b>', 'blob:https://a.com/uuid', 'blob:foo',
  'example.com', 'example.com:8080', 'localhost:3000', 'a:', '1:', 'http', '//example.com',
  '/path', '?q', '#f', 'http://example.com\\\\a', 'ws://x:80', 'wss://x:443', 'ftp://x:21',
  'ws://x', 'ftp://u:p@x/', 'sc://ñ.com', 'sc://%/', 'sc://x/ ', 'sc:\\../', 'non-spec:/.//p',
  'non-spec:/..//p', 'non-spec:/a/..//p', 'http://a.b.c.d.e.f/', 'http://0x7f.1/', 'http:// /',
  'http://a b/', 'http://a\u0000b/', 'http://\u0000/', 'HTTPS://EXAMPLE.COM', '  http://x  ',
  '\u0000\u001F http://x/\u0001 ', '\u00A0http://x', 'http://x\u00A0', 'h\ttt\np://x',
  'http://example.com/?q#f', 'http://ex\nample.com', 'http:\t//x', 'https://[::1]/',
  'http://1.1.1.1.', 'http://1.1.1.1..', 'http://%5B::1%5D/', 'http://[::1]:/', 'http://x:\t8\n0/',
  'non-special://[1:2:0:0:5:0:0:0]/', 'http://[0:0:0:0:ffff:1.2.3.4]/', 'http://[::127.0.0.1]',
  'http://user:pass@[::1]:65535/', 'http://a:b@c:d@e/', 'http://a@b:c@d/', 'foo://a@b:c@d/',
  'http://\u00DF\u03C2\u200C\u200D.com/', 'http://xn--zca.xn--3xa/', 'http://xn--ZCA.de/',
  'http://example.com./', 'http://example.com../', 'http://0x7f.0.0.1./', 'http://0x7f..1/',
  'http://ex%E3%80%82ample.com/', 'http://%E2%80%8D/', 'http://%E2%80%8C.com/', 'http://%3A/',
  'http://a.%2E/', 'http://a%2F/', 'http://a%5C/', 'http://a%3F/', 'http://a%23/', 'http://a%40/', 'http://%30x7f.1/', 'http://0x7f%2e1/', 'http://www.example.com./',
];

function pick(random, list) {
  return list[Math.floor(random() * list.length)];
}

function composeSpecial(random) {
  const scheme = pick(random, ['http', 'https', 'HTTP', 'https', 'ws', 'wss', 'ftp', 'http']);
  const slashes = pick(random, ['//', '//', '//', '/', '', '\\\\', '/\\', '///', '\\/']);
  const hostPool = pick(random, [ipv4Hosts, ipv6Hosts, idnHosts, idnHosts]);
  return (
    scheme + ':' + slashes + pick(random, userinfos) + pick(random, hostPool) +
    pick(random, ports) + pick(random, paths) + pick(random, queries) + pick(random, fragments)
  );
}

function composeOther(random) {
  const kind = random();
  if (kind < 0.4) {
    const scheme = pick(random, ['foo', 'sc', 'non-special', 'git+ssh', 'x']);
    return (
      scheme + ':' + pick(random, ['//', '/', '', '///']) + pick(random, userinfos) +
      pick(random, opaqueHosts) + pick(random, ports) + pick(random, paths) +
      pick(random, queries) + pick(random, fragments)
    );
  }
  if (kind < 0.7) {
    return (
      pick(random, ['file:', 'file:/', 'file://', 'file:///', 'FILE:\\\\', 'file:\\']) +
      pick(random, ['', 'localhost', 'host', 'C:', 'c|', ...ipv4Hosts.slice(0, 6), ...idnHosts.slice(0, 10)]) +
      pick(random, paths) + pick(random, queries) + pick(random, fragments)
    );
  }
  return pick(random, schemes) + ':' + pick(random, paths) + pick(random, queries) + pick(random, fragments);
}

// Characters a mutation inserts: URL syntax, controls, white space of every
// kind, and non-ASCII that the host and path rules treat specially.
const mutationChars = [
  ':', '/', '\\', '?', '#', '@', '[', ']', '.', '%', '%2e', '%2E', '%41', '%zz', '%00', '%ff',
  '%C3%BC', ' ', '\t', '\r', '\u0000', '\u0001', '\u001F', '\u007F', '\u0080', '\u00A0', '\u3000',
  '\u2028', '\u00AD', '\u200B', '\u200C', '\u200D', '\uFEFF', '\u3002', '\uFF0E', '\uFF61', 'ß',
  'ς', 'ü', 'Ü', 'İ', '\u0301', '\u05D0', '\u0627', '\u0661', '💩', 'xn--', 'XN--', '0x', '0', '9',
  '.0x1', '::', 'a', 'Z', '-', '+', '^', '|', '<', '>', '"', "'", '`', '{', '}', ';', '=', '&', '$',
  ',', '..', '/..', '/.', 'ＡＢ', '\uFFFD', '\u{10000}', '\u{E0100}',
];

function mutate(random, text) {
  let chars = Array.from(text);
  const count = 1 + Math.floor(random() * 4);
  for (let i = 0; i < count; ++i) {
    const at = Math.floor(random() * (chars.length + 1));
    const op = random();
    if (op < 0.4) {
      chars.splice(at, 0, ...Array.from(pick(random, mutationChars)));
    } else if (op < 0.6 && chars.length > 0) {
      chars.splice(Math.min(at, chars.length - 1), 1 + Math.floor(random() * 3));
    } else if (op < 0.7 && chars.length > 0) {
      const c = chars[Math.min(at, chars.length - 1)];
      const flipped = c === c.toUpperCase() ? c.toLowerCase() : c.toUpperCase();
      chars[Math.min(at, chars.length - 1)] = flipped;
    } else if (op < 0.8 && chars.length > 0) {
      // Percent-encode one character.
      const index = Math.min(at, chars.length - 1);
      const bytes = encoder.encode(chars[index]);
      chars[index] = Array.from(bytes, (b) => '%' + b.toString(16).toUpperCase().padStart(2, '0')).join('');
    } else if (op < 0.9 && chars.length > 1) {
      const start = Math.floor(random() * chars.length);
      const end = start + 1 + Math.floor(random() * Math.min(8, chars.length - start));
      chars.splice(at, 0, ...chars.slice(start, end));
    } else {
      chars.splice(at, 0, pick(random, ['.', '/', ':', '@', '%2e', '0x']));
    }
  }
  return chars.join('');
}

// Byte-level damage: invalid UTF-8 that both sides must read as U+FFFD.
const invalidSequences = [
  [0xff], [0xc3], [0xe2, 0x82], [0xf0, 0x9f, 0x92], [0xed, 0xa0, 0x80], [0xc0, 0xaf],
  [0x80], [0xf4, 0x90, 0x80, 0x80], [0xef, 0xbb, 0xbf], [0xfe, 0xfe],
];

function toLine(text) {
  // One input per line: a line feed cannot be part of an input.
  return encoder.encode(text.replaceAll('\n', ''));
}

function damageBytes(random, bytes) {
  const at = Math.floor(random() * (bytes.length + 1));
  const sequence = pick(random, invalidSequences);
  const out = new Uint8Array(bytes.length + sequence.length);
  out.set(bytes.subarray(0, at), 0);
  out.set(sequence, at);
  out.set(bytes.subarray(at), at + sequence.length);
  return out;
}

// Every host pool entry in a plain http URL and in a plain file URL, so that
// each edge case is also seen without surrounding noise.
function plainCases() {
  const cases = [...whole];
  for (const host of [...ipv4Hosts, ...ipv6Hosts, ...idnHosts]) {
    cases.push('http://' + host + '/', 'https://' + host + ':8080/p?q#f', 'file://' + host + '/x');
  }
  for (const host of opaqueHosts) {
    cases.push('sc://' + host + '/', 'foo://' + host);
  }
  for (const part of [...userinfos]) {
    cases.push('http://' + part + 'x/', 'foo://' + part + 'x/');
  }
  for (const port of ports) {
    cases.push('http://x' + port + '/', 'foo://x' + port + '/', 'https://x' + port);
  }
  for (const path of paths) {
    cases.push('http://x' + path, 'foo://x' + path, 'foo:' + path, 'file://' + path, 'file:' + path);
  }
  for (const query of queries) {
    cases.push('http://x/' + query, 'foo:x' + query);
  }
  for (const fragment of fragments) {
    cases.push('http://x/' + fragment, 'foo:x' + fragment);
  }
  return cases;
}

// The corpus: the plain cases first, then `count` minus their number of
// composed and mutated inputs from `seed`.
export function buildCorpus({ seed = 1, count = 5000 } = {}) {
  const random = rng(seed);
  const lines = plainCases().map(toLine);
  while (lines.length < count) {
    const roll = random();
    let text;
    if (roll < 0.35) {
      text = composeSpecial(random);
    } else if (roll < 0.5) {
      text = composeOther(random);
    } else if (roll < 0.65) {
      text = mutate(random, pick(random, whole));
    } else {
      text = mutate(random, random() < 0.7 ? composeSpecial(random) : composeOther(random));
    }
    if (random() < 0.15) {
      text = pick(random, [' ', '\t', '\u0000', '\u001F', '\u00A0', '\u3000', '']) + text +
        pick(random, [' ', '\r', '\u0001', '\u2028', '\u00A0', '']);
    }
    let bytes = toLine(text);
    if (random() < 0.05) {
      bytes = damageBytes(random, bytes);
    }
    lines.push(bytes);
  }
  return lines;
}

// Every Unicode scalar value inside a domain label: shows where the IDNA
// tables of two implementations part.
export function codePointSweep() {
  const lines = [];
  for (let cp = 0; cp <= 0x10ffff; ++cp) {
    if (cp >= 0xd800 && cp <= 0xdfff) {
      continue;
    }
    if (cp === 0x0a) {
      continue;
    }
    lines.push(toLine('http://a' + String.fromCodePoint(cp) + 'b.com/'));
  }
  return lines;
}

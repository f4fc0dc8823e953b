// The stand-in default browser from node: installs install.sh's desktop entry
// and mimeapps.list into a private XDG configuration and reads what the
// recorder saw.
//
//   const browser = installDefaultBrowser();            // fresh temporary folders
//   spawn(program, { env: { ...process.env, ...browser.env } });
//   await browser.waitForOpened(1);                     // ['http://…']
//   browser.remove();
//
// With mode 'fetch' the recorder also downloads each address with curl:
//   await browser.waitForFetched(1)  // [{ id, status, address, body, headers }]

import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const installer = join(dirname(fileURLToPath(import.meta.url)), 'install.sh');

const readLines = (file) =>
  existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter((line) => line !== '') : [];

const poll = async (read, done, timeout, what) => {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = read();
    if (done(value)) {
      return value;
    }
    if (Date.now() > deadline) {
      throw new Error(`${what}: got ${JSON.stringify(value)} within ${timeout} ms`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
};

// configHome, dataHome: default to a new temporary folder each (removed by remove()).
// log: the recorder's log file (default: <dataHome>/pelt-test-browser/opened.log).
// mode: 'record' (default) or 'fetch'.
export function installDefaultBrowser({ configHome, dataHome, log, mode = 'record' } = {}) {
  const base = configHome && dataHome ? null : mkdtempSync(join(tmpdir(), 'pelt-browser-'));
  const config = configHome ?? join(base, 'config');
  const data = dataHome ?? join(base, 'data');
  const args = ['--mode', mode];
  if (log) {
    args.push('--log', log);
  }
  const logFile = execFileSync(installer, [...args, config, data], { encoding: 'utf8' }).trim();

  const opened = () => readLines(logFile);
  const fetched = () =>
    readLines(`${logFile}.fetched`).map((line) => {
      const [id, status, ...rest] = line.split(' ');
      return {
        id,
        status: Number(status),
        address: rest.join(' '),
        body: () => readFileSync(join(`${logFile}.d`, `${id}.body`)),
        headers: () => readFileSync(join(`${logFile}.d`, `${id}.headers`), 'utf8'),
      };
    });

  return {
    configHome: config,
    dataHome: data,
    log: logFile,
    env: { XDG_CONFIG_HOME: config, XDG_DATA_HOME: data },
    opened,
    fetched,
    waitForOpened: (count = 1, timeout = 5000) =>
      poll(opened, (lines) => lines.length >= count, timeout, `waiting for ${count} opened`),
    waitForFetched: (count = 1, timeout = 10000) =>
      poll(fetched, (items) => items.length >= count, timeout, `waiting for ${count} fetched`),
    remove: () => {
      if (base) {
        rmSync(base, { recursive: true, force: true });
      }
    },
  };
}

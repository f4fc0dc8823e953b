// Debian's Chromium driven by playwright-core, set up for tests on a machine
// without a desktop (and as root, hence no sandbox).

import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

export const repositoryRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export const launchChromium = () =>
  chromium.launch({
    executablePath: process.env.PELT_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });

// A file of the repository as text, e.g. readSource('site/probe.js').
export const readSource = (path) => readFileSync(join(repositoryRoot, path), 'utf8');

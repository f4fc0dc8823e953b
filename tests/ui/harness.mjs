// Shared helper for the shell page tests: a small HTTP server for ui/ and
// test fixtures, Debian's Chromium driven by Playwright, and a stand-in for
// the host's injected `window.__pelt`.
import { access, readFile } from "node:fs/promises";
import http from "node:http";
import path from "node:path";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
export const uiFolder = path.resolve(here, "../../ui");
// What the build makes of the page (palette.css, from platform/palette.txt):
// ctest names the build's folder; by hand the default build's is taken.
const builtUiFolder = path.resolve(process.env.PELT_BUILT_UI ?? path.resolve(here, "../../build/ui"));
const BUILT_FILES = new Set(["palette.css"]);

const CHROMIUM = process.env.PELT_TEST_CHROMIUM ?? "/usr/bin/chromium";
const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

export const DEFAULT_RECORD = { url: "", shortcut: "Ctrl+Alt+G", keys: [17, 18, 71] };
export const SITE_RECORD = { url: "https://example.com/", shortcut: "Ctrl+Alt+G", keys: [17, 18, 71] };

export function iconSvg(colour = "#c0392b") {
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">` +
    `<circle cx="8" cy="8" r="7" fill="${colour}"/></svg>`
  );
}

// A 1×1 PNG, for the data address that must not be probed.
export const PNG_DATA_URL =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// Fixture routes under /fixtures/:
//   icon-NAME.svg   an icon, cacheable, so showing it after its probe needs no second request
//   missing-NAME    404
//   any of them with ?gate=NAME answers once the test opens that gate
function fixture(pathname) {
  const name = pathname.slice("/fixtures/".length);
  if (/^icon-[\w-]+\.svg$/.test(name)) {
    return { status: 200, type: TYPES[".svg"], body: iconSvg(), cache: "max-age=3600" };
  }
  return { status: 404, type: "text/plain", body: "not found", cache: "no-store" };
}

// A gate holds the answers to its requests until the test opens it.
function makeGates() {
  const gates = new Map();
  const gate = (name) => {
    if (!gates.has(name)) {
      let open;
      const opened = new Promise((resolve) => {
        open = resolve;
      });
      gates.set(name, { opened, open });
    }
    return gates.get(name);
  };
  return { wait: (name) => gate(name).opened, open: (name) => gate(name).open() };
}

async function startServer(extraRoutes) {
  const requests = [];
  const gates = makeGates();
  const server = http.createServer(async (request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    requests.push({ path: url.pathname + url.search, headers: request.headers });
    const gate = url.searchParams.get("gate");
    if (gate !== null) await gates.wait(gate);
    let answer;
    if (extraRoutes[url.pathname]) {
      const route = extraRoutes[url.pathname];
      answer = typeof route === "function" ? route(url) : route;
    } else if (url.pathname.startsWith("/fixtures/")) {
      answer = fixture(url.pathname);
    } else {
      const name = path.normalize(url.pathname).replace(/^[/\\]+/, "");
      const folder = BUILT_FILES.has(name) ? builtUiFolder : uiFolder;
      const file = path.join(folder, name);
      try {
        if (!file.startsWith(folder + path.sep)) throw new Error("outside");
        answer = { status: 200, type: TYPES[path.extname(file)] ?? "application/octet-stream", body: await readFile(file), cache: "no-store" };
      } catch {
        answer = { status: 404, type: "text/plain", body: "not found", cache: "no-store" };
      }
    }
    response.writeHead(answer.status, { "Content-Type": answer.type, "Cache-Control": answer.cache ?? "no-store" });
    response.end(answer.body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, requests, gates, origin: `http://127.0.0.1:${server.address().port}` };
}

// One browser and one server per test file. `open` reuses one page for most
// tests (a new page costs a renderer process); pages with a fake clock are
// fresh ones.
// `routes` maps extra paths to answers ({status, type, body}) or to functions
// of the request's URL that return one.
export async function launch({ routes = {} } = {}) {
  const env = {};
  await start(env, routes);
  return env;
}

// The test file's browser and server: the environment it answers is filled
// in before the file's first test and closed after its last.
export function launchPerFile({ routes = {} } = {}) {
  const env = {};
  before(() => start(env, routes));
  after(() => env.close());
  return env;
}

async function start(env, routes) {
  for (const name of BUILT_FILES) {
    await access(path.join(builtUiFolder, name)).catch(() => {
      throw new Error(`${path.join(builtUiFolder, name)} is missing: build the program first`);
    });
  }
  const { server, requests, gates, origin } = await startServer(routes);
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
  Object.assign(env, {
    browser,
    origin,
    requests,
    shared: null,
    sharedClock: null,
    // Requests whose path (with query) starts with `prefix`.
    requestsTo(prefix) {
      return requests.filter((entry) => entry.path.startsWith(prefix));
    },
    open: (options) => openPage(env, options),
    openGate: (name) => gates.open(name),
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  });
}

// Runs in every document before any of its scripts, exactly where the
// host's injection runs. Its options travel in the document's own address
// (query member `double`), so one page can be reused with new options on
// every navigation. Each call is recorded; its answer follows the rule set
// for its command: {value}, {error}, {hold: true} (settled later by the test),
// or a list of rules used one per call (the last one repeats).
function installHostDouble() {
  const encoded = new URLSearchParams(location.search).get("double");
  if (encoded === null) return;
  const options = JSON.parse(encoded);
  const rules = new Map(Object.entries(options.answers));
  const calls = [];
  const held = [];
  const copy = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
  const double = {
    calls,
    hidden: false,
    answer(name, rule) {
      rules.set(name, rule);
    },
    release(name, outcome) {
      const index = held.findIndex((entry) => entry.name === name);
      if (index < 0) throw new Error(`no held call of ${name}`);
      const [entry] = held.splice(index, 1);
      if ("error" in outcome) entry.reject(outcome.error);
      else entry.resolve(copy(outcome.value ?? null));
    },
    heldCount(name) {
      return held.filter((entry) => entry.name === name).length;
    },
  };
  Object.defineProperty(window, "__hostDouble", { value: double });
  if (options.controlVisibility) {
    Object.defineProperty(Document.prototype, "hidden", { get: () => double.hidden, configurable: true });
  }
  if ("pendingOverlay" in options) window.pendingOverlay = options.pendingOverlay;
  if ("pendingNotice" in options) window.pendingNotice = options.pendingNotice;
  if (!options.bridge) return;
  const nextRule = (name) => {
    const rule = rules.get(name);
    if (Array.isArray(rule)) return rule.length > 1 ? rule.shift() : rule[0];
    return rule ?? { value: null };
  };
  const invoke = (name, args) => {
    calls.push({ name, args: copy(args) });
    const rule = nextRule(name);
    return new Promise((resolve, reject) => {
      if (rule.hold) held.push({ name, resolve, reject });
      else if ("error" in rule) reject(rule.error);
      else resolve(copy(rule.value ?? null));
    });
  };
  Object.defineProperty(window, "__pelt", { value: Object.freeze({ label: options.label, invoke }) });
}

// The address of the page with the double's options in it.
export function pageAddress(env, options = {}) {
  const double = {
    label: options.label ?? "shell",
    answers: { ...DEFAULT_ANSWERS, ...options.answers },
    bridge: options.bridge ?? true,
    controlVisibility: options.controlVisibility ?? false,
    ...("pendingOverlay" in options ? { pendingOverlay: options.pendingOverlay } : {}),
    ...("pendingNotice" in options ? { pendingNotice: options.pendingNotice } : {}),
  };
  return `${env.origin}/index.html?double=${encodeURIComponent(JSON.stringify(double))}`;
}

export const DEFAULT_ANSWERS = {
  configuration: { value: DEFAULT_RECORD },
  enter_site: { value: null },
  save: { value: null },
  metadata: { value: null },
  frame: { value: false },
  painted: { value: null },
  shortcut_note: { value: "" },
  block_lists: { value: { available: true, note: "" } },
};

export class HostDouble {
  constructor(page) {
    this.page = page;
  }

  // Every recorded call, or those of one command, as {name, args}.
  async calls(name) {
    const calls = await this.page.evaluate(() => window.__hostDouble.calls);
    return name ? calls.filter((call) => call.name === name) : calls;
  }

  async actions() {
    return (await this.calls("frame")).map((call) => call.args.action);
  }

  async answer(name, rule) {
    await this.page.evaluate(([n, r]) => window.__hostDouble.answer(n, r), [name, rule]);
  }

  async release(name, outcome) {
    await this.page.evaluate(([n, o]) => window.__hostDouble.release(n, o), [name, outcome]);
  }

  async setHidden(hidden) {
    await this.page.evaluate((h) => {
      window.__hostDouble.hidden = h;
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
  }

  async waitForCalls(name, count = 1) {
    await until(async () => (await this.calls(name)).length >= count, `${count} call(s) of ${name}`);
    return this.calls(name);
  }

  async waitForHeld(name) {
    await until(() => this.page.evaluate((n) => window.__hostDouble.heldCount(n) > 0, name), `a held ${name} call`);
  }
}

// Polls from the test's side, so it works whether or not the page's clock is faked.
export async function until(check, what = "condition", timeout = 5000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

async function newPage(env, options) {
  const context = await env.browser.newContext({ viewport: { width: 1040, height: 700 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(new Error(message.text()));
  });
  await page.addInitScript(installHostDouble);
  if (options.clock) {
    // Installed clocks run on their own; paused, time moves only when a test says so.
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(1000);
  }
  return { context, page, errors };
}

// Opens the page. Options: label ("shell", "overlay" or "notice-…"), answers (merged over
// DEFAULT_ANSWERS), pendingOverlay, pendingNotice, bridge (false leaves out the injected
// global), controlVisibility, clock (fake timers, paused: time moves only by
// page.clock.runFor), viewport, colorScheme. Pages are reused: one with a
// real clock and one with a fake clock per test file.
export async function openPage(env, options = {}) {
  const slot = options.clock ? "sharedClock" : "shared";
  env[slot] ??= await newPage(env, options);
  const { page, errors } = env[slot];
  errors.length = 0;
  await page.setViewportSize(options.viewport ?? { width: 1040, height: 700 });
  await page.emulateMedia({ colorScheme: options.colorScheme ?? "light" });
  await page.goto(options.address ?? pageAddress(env, options));
  return { page, host: new HostDouble(page), errors };
}

// Reads what the tests look at most.
export function snapshot(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const card = $("stage").querySelector(".card");
    return {
      theme: document.documentElement.dataset.theme,
      overlay: document.documentElement.classList.contains("overlay"),
      stageHidden: $("stage").hidden,
      confirmHidden: $("confirm-stage").hidden,
      modal: $("stage").classList.contains("modal"),
      role: card.getAttribute("role"),
      ariaModal: card.getAttribute("aria-modal"),
      settingsHidden: $("settings").hidden,
      dismissHidden: $("dismiss").hidden,
      cancelHidden: $("cancel").hidden,
      clearHidden: $("clear-url").hidden,
      hintHidden: $("url-hint").hidden,
      heading: $("heading").textContent,
      intro: $("intro").textContent,
      submit: $("submit").textContent,
      submitDisabled: $("submit").disabled,
      urlRequired: $("url").required,
      url: $("url").value,
      status: $("status").textContent,
      caps: [...$("keys").querySelectorAll("kbd")].map((cap) => cap.textContent),
      recorderText: $("keys").textContent,
      pressed: $("keys").getAttribute("aria-pressed"),
      title: $("page-title").textContent,
      dragTitle: $("drag").getAttribute("title"),
      dragLabel: $("drag").getAttribute("aria-label"),
      favicon: $("favicon").getAttribute("src"),
      focus: document.activeElement?.id ?? null,
    };
  });
}

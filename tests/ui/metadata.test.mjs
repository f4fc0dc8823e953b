// How the bar asks for the site's metadata and what it makes of it: title,
// theme and icon probing. The page's clock is faked: after each call the bar
// waits 900 ms before it may ask again.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { DEFAULT_RECORD, PNG_DATA_URL, SITE_RECORD, iconSvg, launchPerFile, snapshot, until } from "./harness.mjs";

const env = launchPerFile();
let page;
let host;

async function openSite(options = {}) {
  ({ page, host } = await env.open({
    clock: true,
    ...options,
    answers: { configuration: { value: SITE_RECORD }, ...options.answers },
  }));
  await host.waitForCalls("metadata");
  await settle();
}

// Lets the page finish what the last answer started (promise callbacks).
const settle = () => page.evaluate(() => Promise.resolve());

// The host's word that the site changed, as take_snapshot sends it.
const tell = () => page.evaluate(() => window.siteMetadataChanged());

// Tells the page of a change and lets it ask, with the given answer.
async function poll(answer) {
  if (answer !== undefined) await host.answer("metadata", answer);
  const before = (await host.calls("metadata")).length;
  await tell();
  await page.clock.runFor(900);
  await host.waitForCalls("metadata", before + 1);
  await settle();
}

const icon = (name) => `${env.origin}/fixtures/icon-${name}.svg`;
const missing = (name) => `${env.origin}/fixtures/missing-${name}.svg`;
const favicon = async () => (await snapshot(page)).favicon;
const probes = (address) => env.requestsTo(new URL(address).pathname).length;

describe("painting", () => {
  // The host draws a picture of the bar until the page says it has painted
  // its own: the page must say so only once its contents are in.
  test("says it has painted once, only after the first answer is shown", async () => {
    await openSite({ answers: { metadata: { hold: true } } });
    await host.waitForHeld("metadata");
    await page.clock.runFor(1000);
    assert.equal((await host.calls("painted")).length, 0, "nothing to show yet");
    await host.release("metadata", { value: { title: "Dark site", theme: "dark", icon: "", fallback: "" } });
    await settle();
    await page.clock.runFor(100);
    await host.waitForCalls("painted");
    const shown = await snapshot(page);
    assert.equal(shown.title, "Dark site");
    assert.equal(shown.theme, "dark");
    await poll({ value: { title: "Later", theme: "light", icon: "", fallback: "" } });
    await page.clock.runFor(2000);
    assert.equal((await host.calls("painted")).length, 1);
  });

  test("a failed first answer still lets the page's own bar show", async () => {
    await openSite({ answers: { metadata: { error: "no snapshot" } } });
    await page.clock.runFor(100);
    await host.waitForCalls("painted");
  });

  test("the first-run form says it has painted too", async () => {
    const opened = await env.open({ clock: true });
    await opened.page.clock.runFor(100);
    await opened.host.waitForCalls("painted");
    assert.equal((await opened.host.calls("metadata")).length, 0);
  });
});

describe("asking", () => {
  test("asks once on showing the site, then only when told of a change", async () => {
    await openSite();
    await page.clock.runFor(900 * 10);
    assert.equal((await host.calls("metadata")).length, 1, "a quiet site is not asked again");
    await tell();
    await host.waitForCalls("metadata", 2);
  });

  test("one call at a time, at least 900 ms apart, however often it is told", async () => {
    await openSite();
    await page.clock.runFor(900);
    await host.answer("metadata", { hold: true });
    await tell();
    await host.waitForHeld("metadata");
    for (let i = 0; i < 5; i++) await tell();
    await page.clock.runFor(5000);
    assert.equal((await host.calls("metadata")).length, 2);
    await host.release("metadata", { value: null });
    await settle();
    await page.clock.runFor(899);
    assert.equal((await host.calls("metadata")).length, 2);
    await page.clock.runFor(1);
    await host.waitForCalls("metadata", 3);
    await page.clock.runFor(900 * 5);
    assert.equal((await host.calls("metadata")).length, 3, "the changes told meanwhile cost one call");
  });

  test("no call while the page is hidden; a change told meanwhile is asked when it shows", async () => {
    await openSite({ controlVisibility: true });
    await page.clock.runFor(900);
    await host.setHidden(true);
    await tell();
    await page.clock.runFor(900 * 4);
    assert.equal((await host.calls("metadata")).length, 1);
    await host.setHidden(false);
    await host.waitForCalls("metadata", 2);
    await host.setHidden(true);
    await page.clock.runFor(900 * 4);
    await host.setHidden(false);
    await page.clock.runFor(900);
    assert.equal((await host.calls("metadata")).length, 2, "showing again with nothing told asks nothing");
  });

  test("a failed call is asked again after the pause", async () => {
    await openSite({ answers: { metadata: { error: "网站视图不可用" } } });
    await host.answer("metadata", { value: { title: "Back again" } });
    await page.clock.runFor(900);
    await host.waitForCalls("metadata", 2);
    await settle();
    assert.equal((await snapshot(page)).title, "Back again");
    assert.equal((await snapshot(page)).status, "");
  });

  test("no calls after applySaved empties the address", async () => {
    await openSite();
    await page.evaluate((record) => window.applySaved(record), DEFAULT_RECORD);
    await tell();
    await page.clock.runFor(900 * 3);
    assert.equal((await host.calls("metadata")).length, 1);
  });
});

describe("title", () => {
  test("written into the bar, tooltip and label only when it changes", async () => {
    await openSite();
    await page.evaluate(() => {
      window.__writes = 0;
      const observer = new MutationObserver((records) => {
        window.__writes += records.length;
      });
      observer.observe(document.getElementById("page-title"), { childList: true, characterData: true, subtree: true });
      observer.observe(document.getElementById("drag"), { attributes: true, attributeFilter: ["title", "aria-label"] });
    });
    const writes = () => page.evaluate(() => window.__writes);
    const bar = async () => {
      const view = await snapshot(page);
      return [view.title, view.dragTitle, view.dragLabel];
    };

    await poll({ value: { title: "Example Domain" } });
    assert.deepEqual(await bar(), ["Example Domain", "Example Domain", "Example Domain"]);
    const afterFirst = await writes();
    assert.ok(afterFirst > 0);
    await poll();
    await poll({ value: { title: "Example Domain", theme: "dark", icon: null, fallback: null } });
    assert.equal(await writes(), afterFirst, "an equal title is left alone");

    await poll({ value: { title: "" } });
    assert.deepEqual(await bar(), ["Pelt · 青舟", "Pelt · 青舟", "Pelt · 青舟"]);
    const afterReset = await writes();
    await poll({ value: {} });
    assert.equal(await writes(), afterReset, "an absent title reads as the program's title");
  });

  test("an empty answer changes nothing", async () => {
    await openSite({ answers: { metadata: { value: { title: "Kept", theme: "dark" } } } });
    await poll({ value: null });
    const view = await snapshot(page);
    assert.deepEqual([view.title, view.theme], ["Kept", "dark"]);
  });
});

describe("theme", () => {
  const cases = [
    { theme: "dark", system: "light", expected: "dark" },
    { theme: "light", system: "dark", expected: "light" },
    { theme: "Dark", system: "light", expected: "light" },
    { theme: "auto", system: "light", expected: "light" },
    { theme: "auto", system: "dark", expected: "dark" },
    { theme: null, system: "dark", expected: "dark" },
  ];
  for (const { theme, system, expected } of cases) {
    test(`site theme ${JSON.stringify(theme)} with a ${system} system → ${expected}`, async () => {
      await openSite({ colorScheme: system });
      await poll({ value: { title: "T", theme: "dark" } });
      await poll({ value: { title: "T", theme } });
      assert.equal((await snapshot(page)).theme, expected);
    });
  }

  test("an imposed site theme outlasts a change of the system preference", async () => {
    await openSite({ answers: { metadata: { value: { theme: "light" } } } });
    await page.emulateMedia({ colorScheme: "dark" });
    await settle();
    assert.equal((await snapshot(page)).theme, "light");
  });
});

describe("stale answers", () => {
  test("an answer that arrives after applySaved reset the page changes nothing", async () => {
    await openSite();
    await host.answer("metadata", { hold: true });
    await tell();
    await page.clock.runFor(900);
    await host.waitForHeld("metadata");
    await page.evaluate((record) => window.applySaved(record), DEFAULT_RECORD);
    await host.release("metadata", { value: { title: "Late", theme: "dark", icon: icon("late"), fallback: null } });
    await settle();
    await page.waitForTimeout(100);
    const view = await snapshot(page);
    assert.deepEqual([view.title, view.theme, view.favicon, view.stageHidden], ["Pelt · 青舟", "light", "mark.svg", false]);
    assert.equal(probes(icon("late")), 0);
  });

  test("applySaved with an empty address resets title, theme and icon", async () => {
    await openSite({ answers: { metadata: { value: { title: "Site", theme: "dark", icon: icon("reset") } } } });
    await poll();
    await until(async () => (await favicon()) === icon("reset"), "the site icon");
    await page.evaluate((record) => window.applySaved(record), DEFAULT_RECORD);
    const view = await snapshot(page);
    assert.deepEqual([view.title, view.dragTitle, view.dragLabel], ["Pelt · 青舟", "", "Pelt · 青舟"]);
    assert.deepEqual([view.theme, view.favicon], ["light", "mark.svg"]);
    // The same pair after the next save is applied afresh.
    await page.evaluate((record) => window.applySaved(record), SITE_RECORD);
    await poll();
    await until(async () => (await favicon()) === icon("reset"), "the site icon again");
  });
});

describe("icon probing", () => {
  test("a loading icon reaches the bar; the probe sends no referrer", async () => {
    await openSite({ answers: { metadata: { value: { icon: icon("plain"), fallback: null } } } });
    await poll();
    await until(async () => (await favicon()) === icon("plain"), "the site icon");
    const [request] = env.requestsTo("/fixtures/icon-plain.svg");
    assert.equal(request.headers.referer, undefined);
  });

  test("letters of the scheme may be in any case", async () => {
    const address = icon("upper").replace("http://", "HTTP://");
    await openSite({ answers: { metadata: { value: { icon: address } } } });
    await poll();
    await until(async () => (await favicon()) === address, "the site icon");
  });

  test("an icon that fails gives way to the fallback", async () => {
    await openSite({ answers: { metadata: { value: { icon: missing("first"), fallback: icon("second") } } } });
    await poll();
    await until(async () => (await favicon()) === icon("second"), "the fallback");
    assert.equal(probes(missing("first")), 1);
  });

  test("an empty icon and a failing fallback leave the mark, and the same pair is not probed again", async () => {
    await openSite({ answers: { metadata: { value: { icon: "", fallback: missing("again") } } } });
    await poll();
    await until(async () => probes(missing("again")) === 1, "the probe");
    await poll();
    await poll();
    await page.waitForTimeout(100);
    assert.equal(probes(missing("again")), 1);
    assert.equal(await favicon(), "mark.svg");
  });

  test("the same address as icon and fallback is probed once", async () => {
    await openSite({ answers: { metadata: { value: { icon: missing("twice"), fallback: missing("twice") } } } });
    await poll();
    await until(async () => probes(missing("twice")) >= 1, "the probe");
    await page.waitForTimeout(200);
    assert.equal(probes(missing("twice")), 1);
  });

  test("a PNG data address is skipped; an SVG data address is shown", async () => {
    await openSite({ answers: { metadata: { value: { icon: PNG_DATA_URL, fallback: icon("after-png") } } } });
    await poll();
    await until(async () => (await favicon()) === icon("after-png"), "the fallback");

    const svg = `data:image/svg+xml,${encodeURIComponent(iconSvg("#2e86de"))}`;
    const base64 = `DATA:image/SVG+XML;base64,${Buffer.from(iconSvg("#10ac84")).toString("base64")}`;
    for (const address of [svg, base64]) {
      await poll({ value: { icon: address, fallback: null } });
      await until(async () => (await favicon()) === address, address.slice(0, 24));
    }
  });

  test("addresses outside http, https and SVG data are never probed", async () => {
    const skipped = [
      `data:image/svg+xmlx,${encodeURIComponent(iconSvg())}`,
      `${env.origin}/fixtures/icon-relative.svg`.replace(env.origin, ""),
      "ftp://127.0.0.1/icon.svg",
      "javascript:void 0",
      " http://127.0.0.1/icon.svg",
    ];
    await openSite({ answers: { metadata: { value: { icon: skipped[0], fallback: icon("outside") } } } });
    await poll();
    await until(async () => (await favicon()) === icon("outside"), "the fallback");
    for (const address of skipped.slice(1)) {
      await poll({ value: { icon: address, fallback: 42 } });
      await page.waitForTimeout(50);
      assert.equal(await favicon(), "mark.svg", address);
    }
    assert.equal(probes("http://x/fixtures/icon-relative.svg"), 0);
  });

  test("a changed pair shows the mark at once, before its probe answers", async () => {
    await openSite({ answers: { metadata: { value: { icon: icon("before") } } } });
    await poll();
    await until(async () => (await favicon()) === icon("before"), "the first icon");
    const held = `${icon("held")}?gate=held`;
    await poll({ value: { icon: held } });
    assert.equal(await favicon(), "mark.svg");
    await until(async () => probes(held) === 1, "the probe");
    env.openGate("held");
    await until(async () => (await favicon()) === held, "the held icon");
  });

  test("a probe of an older pair changes nothing and starts nothing", async () => {
    const oldIcon = `${icon("stale")}?gate=stale-icon`;
    const oldFailure = `${missing("stale")}?gate=stale-failure`;
    await openSite();
    await poll({ value: { icon: oldIcon } });
    await poll({ value: { icon: oldFailure, fallback: icon("never") } });
    await poll({ value: { icon: icon("current") } });
    await until(async () => (await favicon()) === icon("current"), "the current icon");
    await until(async () => probes(oldFailure) === 1 && probes(oldIcon) === 1, "both old probes");
    env.openGate("stale-icon");
    env.openGate("stale-failure");
    await page.waitForTimeout(300);
    assert.equal(await favicon(), icon("current"));
    assert.equal(probes(icon("never")), 0);
  });
});

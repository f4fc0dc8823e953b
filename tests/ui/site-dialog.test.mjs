// A website's own alert, confirm and prompt in the overlay page: what is
// shown, how each key and button answers, and what a hostile page cannot do.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { launchPerFile, until } from "./harness.mjs";

const env = launchPerFile();
let page;
let host;

const asking = (request, theme = null) => ({ kind: "site", theme, request });
const CONFIRM = { id: 3, kind: "confirm", host: "127.0.0.1:8080", message: "Delete this note?", offer_stop: false };

async function openSite(request = CONFIRM, options = {}) {
  ({ page, host } = await env.open({ label: "overlay", pendingOverlay: asking(request), ...options }));
  await until(() => page.evaluate(() => !document.getElementById("site-stage").hidden), "the site's dialog");
}

function view() {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const card = $("site-stage").querySelector(".card");
    const shown = (element) => !element.hidden && element.getClientRects().length > 0;
    return {
      stages: ["stage", "confirm-stage", "leave-stage", "permission-stage", "site-stage"].map((id) => $(id).hidden),
      title: $("site-title").textContent,
      message: $("site-message").textContent,
      field: shown($("site-text")) ? $("site-text").value : null,
      stop: shown($("site-stop-row")) ? $("site-stop-row").textContent.trim() : null,
      buttons: [...card.querySelectorAll(".footer button")].filter(shown).map((b) => b.textContent),
      focus: document.activeElement?.id,
      theme: document.documentElement.dataset.theme,
      card: getComputedStyle(card).backgroundColor,
    };
  });
}

describe("what the dialog shows", () => {
  const cases = [
    ["alert", { message: "Saved." }, { buttons: ["确定"], field: null, focus: "site-ok" }],
    ["confirm", {}, { buttons: ["取消", "确定"], field: null, focus: "site-ok" }],
    ["prompt", { text: "Shopping list" }, { buttons: ["取消", "确定"], field: "Shopping list", focus: "site-text" }],
  ];
  for (const [kind, more, expected] of cases) {
    test(`${kind}: the site's host in the title, the buttons and the focus`, async () => {
      await openSite({ ...CONFIRM, kind, ...more });
      const shown = await view();
      assert.deepEqual(shown.stages, [true, true, true, true, false]);
      assert.equal(shown.title, "127.0.0.1:8080 提示");
      assert.equal(shown.message, more.message ?? CONFIRM.message);
      assert.deepEqual(shown.buttons, expected.buttons);
      assert.equal(shown.field, expected.field);
      assert.equal(shown.focus, expected.focus);
      assert.equal(shown.stop, null, "no check on a page's first dialog");
    });
  }

  test("the light and the dark card follow the system", async () => {
    for (const [scheme, card] of [["light", "rgb(255, 254, 250)"], ["dark", "rgb(34, 42, 37)"]]) {
      await openSite(CONFIRM, { colorScheme: scheme });
      const shown = await view();
      assert.deepEqual([shown.theme, shown.card], [scheme, card]);
    }
  });

  test("from the page's second dialog on, the check to stop them", async () => {
    await openSite({ ...CONFIRM, offer_stop: true });
    assert.equal((await view()).stop, "不再显示此页面的对话框");
  });

  test("markup, entities and direction marks are plain text, kept to themselves", async () => {
    const hostile = "<b>not bold</b> &amp; <img src=x onerror=alert(1)> \u202Eexe.txt";
    await openSite({ ...CONFIRM, host: "evil.example", message: hostile });
    const shown = await view();
    assert.equal(shown.message, hostile);
    assert.equal(await page.evaluate(() => document.querySelectorAll("#site-message *, #site-host *").length), 0,
      "nothing of what the page wrote became an element");
    const isolation = await page.evaluate(() => ["site-host", "site-message", "site-text"]
      .map((id) => getComputedStyle(document.getElementById(id)).unicodeBidi));
    assert.deepEqual(isolation, ["isolate", "isolate", "isolate"]);
    // The override ends with the message: the title still reads left to
    // right with the host first.
    const order = await page.evaluate(() => {
      const title = document.getElementById("site-title").getBoundingClientRect();
      const hostBox = document.getElementById("site-host").getBoundingClientRect();
      return hostBox.left - title.left;
    });
    assert.ok(order < 2, `the host starts the title (${order} px in)`);
  });

  test("a long message scrolls inside the card, which stays in the window", async () => {
    const message = "line of text\n".repeat(2000);
    await openSite();
    // The harness hands its first request over in the address; a large one
    // comes the way every later dialog does.
    await page.evaluate((options) => window.presentOverlay(options),
      asking({ ...CONFIRM, kind: "prompt", message, text: "x".repeat(65536) }));
    assert.equal((await view()).field.length, 65536);
    const sizes = await page.evaluate(() => {
      const card = document.getElementById("site-stage").querySelector(".card").getBoundingClientRect();
      const text = document.getElementById("site-message");
      const ok = document.getElementById("site-ok").getBoundingClientRect();
      return { bottom: card.bottom, window: innerHeight, scrolls: text.scrollHeight > text.clientHeight, ok: ok.bottom };
    });
    assert.ok(sizes.scrolls, "the message scrolls");
    assert.ok(sizes.bottom <= sizes.window && sizes.ok <= sizes.window, JSON.stringify(sizes));
  });
});

describe("answers", () => {
  const triggers = [
    ["确定", CONFIRM, () => page.click("#site-ok"), { confirmed: true, text: "" }],
    ["取消", CONFIRM, () => page.click("#site-cancel"), { confirmed: false, text: "" }],
    ["Enter", CONFIRM, () => page.keyboard.press("Enter"), { confirmed: true, text: "" }],
    ["Escape", CONFIRM, () => page.keyboard.press("Escape"), { confirmed: false, text: "" }],
    ["Escape on an alert", { ...CONFIRM, kind: "alert" }, () => page.keyboard.press("Escape"), { confirmed: false, text: "" }],
    ["typing and Enter in a prompt", { ...CONFIRM, kind: "prompt", text: "old" },
      async () => { await page.keyboard.type("Groceries"); await page.keyboard.press("Enter"); },
      { confirmed: true, text: "Groceries" }],
    ["Escape in a prompt", { ...CONFIRM, kind: "prompt", text: "old" }, () => page.keyboard.press("Escape"),
      { confirmed: false, text: "" }],
  ];
  for (const [name, request, trigger, answer] of triggers) {
    test(`${name} answers once`, async () => {
      await openSite(request);
      await trigger();
      await host.waitForCalls("site_dialog");
      assert.deepEqual(await host.calls(), [{ name: "site_dialog", args: { id: 3, ...answer, stop: false } }]);
      await page.keyboard.press("Escape");
      await page.click("#site-ok", { force: true }).catch(() => {});
      assert.equal((await host.calls("site_dialog")).length, 1, "a second answer is not sent");
    });
  }

  test("the ticked check goes with the answer, from the keyboard alone", async () => {
    await openSite({ ...CONFIRM, kind: "alert", offer_stop: true });
    await page.keyboard.press("Shift+Tab");
    assert.equal((await view()).focus, "site-stop");
    await page.keyboard.press("Space");
    await page.keyboard.press("Enter");
    await host.waitForCalls("site_dialog");
    assert.deepEqual((await host.calls("site_dialog"))[0].args, { id: 3, confirmed: true, text: "", stop: true });
  });
});

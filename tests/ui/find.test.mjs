// The find bar in the title bar: opened by the host (Ctrl+F in the site),
// it sends find calls as the text changes and on Enter, shows the host's
// count, and closes on Escape.
import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { SITE_RECORD, launchPerFile, snapshot, until } from "./harness.mjs";

const env = launchPerFile();
let page;
let host;

const bar = () =>
  page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      hidden: $("find").hidden,
      text: $("find-text").value,
      count: $("find-count").textContent,
      none: $("find-count").classList.contains("none"),
      focus: document.activeElement?.id ?? null,
    };
  });

const findCalls = async () => (await host.calls("find")).map((call) => call.args);

async function openWebsiteView(options = {}) {
  ({ page, host } = await env.open({ answers: { configuration: { value: SITE_RECORD } }, ...options }));
  await until(async () => !(await snapshot(page)).settingsHidden, "the website view");
}

describe("find bar", () => {
  beforeEach(() => openWebsiteView());

  test("starts hidden and opens with the keyboard in its field", async () => {
    assert.equal((await bar()).hidden, true);
    await page.evaluate(() => window.openFind());
    assert.deepEqual(await bar(), { hidden: false, text: "", count: "", none: false, focus: "find-text" });
  });

  test("typing searches, the host's count shows, Enter and Shift+Enter step, Escape closes", async () => {
    await page.evaluate(() => window.openFind());
    await page.keyboard.type("ab");
    await host.waitForCalls("find", 2);
    assert.deepEqual(await findCalls(), [
      { action: "search", text: "a" },
      { action: "search", text: "ab" },
    ]);
    await page.evaluate(() => window.showFindMatches(3, false));
    assert.equal((await bar()).count, "3 处匹配");

    await page.keyboard.press("Enter");
    await page.keyboard.press("Shift+Enter");
    await page.click("#find-next");
    await page.click("#find-previous");
    await host.waitForCalls("find", 6);
    assert.deepEqual((await findCalls()).slice(2).map((args) => args.action), ["next", "previous", "next", "previous"]);

    await page.focus("#find-text");
    await page.keyboard.press("Escape");
    const calls = await host.waitForCalls("find", 7);
    assert.deepEqual(calls[6].args, { action: "close" });
    assert.equal((await bar()).hidden, true);
    assert.equal((await bar()).count, "");
  });

  test("counts: none in the status colour, more than the limit with a plus", async () => {
    await page.evaluate(() => window.openFind());
    await page.keyboard.type("x");
    await page.evaluate(() => window.showFindMatches(0, false));
    assert.deepEqual([(await bar()).count, (await bar()).none], ["无匹配", true]);
    const colour = await page.evaluate(() => getComputedStyle(document.getElementById("find-count")).color);
    assert.equal(colour, "rgb(180, 77, 54)");
    await page.evaluate(() => window.showFindMatches(1000, true));
    assert.deepEqual([(await bar()).count, (await bar()).none], ["1000+ 处匹配", false]);
  });

  test("a count for an emptied field or a closed bar is not shown", async () => {
    await page.evaluate(() => window.openFind());
    await page.evaluate(() => window.showFindMatches(4, false));
    assert.equal((await bar()).count, "", "no text, no count");
    await page.keyboard.type("q");
    await page.keyboard.press("Backspace");
    await host.waitForCalls("find", 2);
    assert.deepEqual((await findCalls())[1], { action: "search", text: "" });
    await page.keyboard.press("Escape");
    await page.evaluate(() => window.showFindMatches(4, false));
    assert.equal((await bar()).count, "");
  });

  test("Enter with an empty field and Ctrl+F inside the bar ask nothing of the host", async () => {
    await page.evaluate(() => window.openFind());
    await page.keyboard.press("Enter");
    await page.click("#find-next");
    await page.focus("#find-text");
    await page.keyboard.type("abc");
    await host.waitForCalls("find", 3);
    await page.keyboard.press("Home");
    await page.keyboard.press("Control+f");
    const selected = await page.evaluate(() => {
      const field = document.getElementById("find-text");
      return [field.selectionStart, field.selectionEnd];
    });
    assert.deepEqual(selected, [0, 3], "Ctrl+F selects the text again");
    assert.equal((await findCalls()).length, 3);
  });

  test("the title gives up its room; the window buttons keep theirs at the narrowest window", async () => {
    await page.setViewportSize({ width: 410, height: 430 });
    await page.evaluate(() => window.openFind());
    const boxes = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
      return { field: box("find-text"), close: box("find-close"), min: box("min"), closeWindow: box("close") };
    });
    assert.equal(boxes.closeWindow.right, 410);
    assert.equal(boxes.min.width, 44);
    assert.ok(boxes.field.width >= 64, `the field stays usable (${boxes.field.width})`);
    assert.ok(boxes.close.right <= boxes.min.left, "the find bar ends before the window buttons");
  });

  test("the overlay page and the first-run form never open it; a cleared site hides it", async () => {
    // The host calls a page's function only where the page has it.
    ({ page, host } = await env.open({ label: "overlay" }));
    await page.evaluate(() => window.openFind?.());
    assert.equal((await bar()).hidden, true);
    ({ page, host } = await env.open());
    await until(async () => !(await snapshot(page)).stageHidden, "the first-run form");
    await page.evaluate(() => window.openFind());
    assert.equal((await bar()).hidden, true);
    await openWebsiteView();
    await page.evaluate(() => window.openFind());
    await page.evaluate(() => window.applySaved({ url: "", shortcut: "Ctrl+Alt+G", keys: [17, 18, 71] }));
    assert.equal((await bar()).hidden, true);
  });
});

// In the first moment after start the site already takes keys while this
// page still waits for enter_site: a Ctrl+F then opens the bar once the
// site shows, and the bar asks the host for the keyboard.
describe("a Ctrl+F before the site shows", () => {
  test("opens the bar once it does", async () => {
    ({ page, host } = await env.open({
      answers: { configuration: { value: SITE_RECORD }, enter_site: { hold: true } },
    }));
    await host.waitForCalls("enter_site", 1);
    await page.evaluate(() => window.openFind());
    assert.equal((await bar()).hidden, true);
    await host.release("enter_site", { value: null });
    await until(async () => !(await bar()).hidden, "the find bar");
    assert.equal((await bar()).focus, "find-text");
    assert.deepEqual(await findCalls(), [{ action: "open", text: "" }]);
  });
});

// A new copy of the bar (its page's process ended) gets the find bar the
// last copy had open: it shows again with its text and asks for the count
// afresh, and leaves the keyboard where it is.
describe("the find bar given back to a new copy of the bar", () => {
  test("before the site shows: once it does", async () => {
    ({ page, host } = await env.open({
      answers: { configuration: { value: SITE_RECORD }, enter_site: { hold: true } },
    }));
    await host.waitForCalls("enter_site", 1);
    await page.evaluate(() => window.resumeFind("needle"));
    assert.equal((await bar()).hidden, true);
    await host.release("enter_site", { value: null });
    await until(async () => !(await bar()).hidden, "the find bar");
    await host.waitForCalls("find", 1);
    assert.deepEqual(await findCalls(), [{ action: "search", text: "needle" }]);
    const shown = await bar();
    assert.equal(shown.text, "needle");
    assert.notEqual(shown.focus, "find-text", "the keyboard stays where it was");
    await page.evaluate(() => window.showFindMatches(2, false));
    assert.equal((await bar()).count, "2 处匹配");
  });

  test("with the site shown: at once; an empty text only opens the bar", async () => {
    await openWebsiteView();
    await page.evaluate(() => window.resumeFind("hay"));
    await until(async () => !(await bar()).hidden, "the find bar");
    await host.waitForCalls("find", 1);
    assert.deepEqual(await findCalls(), [{ action: "search", text: "hay" }]);

    await openWebsiteView();
    await page.evaluate(() => window.resumeFind(""));
    await until(async () => !(await bar()).hidden, "the find bar");
    assert.deepEqual(await findCalls(), []);
    await page.evaluate(() => window.resumeFind(42));
    assert.equal((await bar()).text, "", "anything but a text is ignored");
  });

  test("a site cleared before it shows takes it along", async () => {
    ({ page, host } = await env.open({
      answers: { configuration: { value: SITE_RECORD }, enter_site: { hold: true } },
    }));
    await host.waitForCalls("enter_site", 1);
    await page.evaluate(() => window.resumeFind("needle"));
    await page.evaluate(() => window.applySaved({ url: "", shortcut: "Ctrl+Alt+G", keys: [17, 18, 71] }));
    await page.evaluate(() => window.applySaved({ url: "https://example.com/", shortcut: "Ctrl+Alt+G", keys: [17, 18, 71] }));
    assert.equal((await bar()).hidden, true);
    assert.deepEqual(await findCalls(), []);
  });
});

// The title bar: window buttons, the drag area, the maximise display, and the
// functions the host calls in the main page.
import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { SITE_RECORD, launchPerFile, snapshot, until } from "./harness.mjs";

const env = launchPerFile();
let page;
let host;

async function openWebsiteView(options = {}) {
  ({ page, host } = await env.open({ answers: { configuration: { value: SITE_RECORD } }, ...options }));
  await until(async () => !(await snapshot(page)).settingsHidden, "the website view");
}

const maxDisplay = () =>
  page.evaluate(() => {
    const button = document.getElementById("max");
    return [button.title, button.getAttribute("aria-label"), document.getElementById("max-shape").getAttribute("d")];
  });
const MAXIMISED = ["还原", "还原", "M5 4V2h9v9h-2M2 5h9v9H2z"];
const RESTORED = ["最大化", "最大化", "M3 3h10v10H3z"];

describe("window buttons", () => {
  beforeEach(() => openWebsiteView());

  for (const action of ["min", "max", "close"]) {
    test(`${action} sends frame "${action}" with the theme and shows the answer`, async () => {
      await host.answer("frame", { value: true });
      await page.click(`#${action}`);
      const [call] = await host.waitForCalls("frame");
      assert.deepEqual(call.args, { action, theme: "light" });
      await until(async () => (await maxDisplay())[0] === "还原", "the restore display");
      assert.deepEqual(await maxDisplay(), MAXIMISED);
      await host.answer("frame", { value: false });
      await page.click(`#${action}`);
      await until(async () => (await maxDisplay())[0] === "最大化", "the maximise display");
      assert.deepEqual(await maxDisplay(), RESTORED);
    });
  }

  test("a rejected frame call keeps the last display", async () => {
    await host.answer("frame", { value: true });
    await page.click("#max");
    await until(async () => (await maxDisplay())[0] === "还原", "the restore display");
    await host.answer("frame", { error: "主窗口不可用" });
    await page.click("#max");
    await host.waitForCalls("frame", 2);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
    assert.deepEqual(await maxDisplay(), MAXIMISED);
  });

  test("a resize asks for the state only to refresh the display", async () => {
    await host.answer("frame", { value: true });
    await page.setViewportSize({ width: 900, height: 600 });
    const [call] = await host.waitForCalls("frame");
    assert.deepEqual(call.args, { action: "state", theme: "light" });
    await until(async () => (await maxDisplay())[0] === "还原", "the restore display");
  });

  test("the frame theme is the current data-theme, and a change of theme is told at once", async () => {
    await page.emulateMedia({ colorScheme: "dark" });
    const [change] = await host.waitForCalls("frame");
    assert.deepEqual(change.args, { action: "state", theme: "dark" });
    await page.click("#min");
    const calls = await host.waitForCalls("frame", 2);
    assert.deepEqual(calls[1].args, { action: "min", theme: "dark" });
  });
});

describe("drag area", () => {
  beforeEach(() => openWebsiteView());

  test("a press drags, the second press of a double click maximises, a third drags again", async () => {
    await page.mouse.click(300, 20, { clickCount: 2 });
    await page.mouse.down({ clickCount: 3 });
    await page.mouse.up({ clickCount: 3 });
    await host.waitForCalls("frame", 3);
    assert.deepEqual(await host.actions(), ["drag", "max", "drag"]);
  });

  test("presses on the icon and the title land on the drag area", async () => {
    const boxes = await page.evaluate(() =>
      ["favicon", "page-title"].map((id) => {
        const box = document.getElementById(id).getBoundingClientRect();
        return [box.x + box.width / 2, box.y + box.height / 2];
      }),
    );
    for (const [x, y] of boxes) await page.mouse.click(x, y);
    await host.waitForCalls("frame", 2);
    assert.deepEqual(await host.actions(), ["drag", "drag"]);
  });

  test("other buttons do nothing", async () => {
    await page.mouse.click(300, 20, { button: "right" });
    await page.mouse.click(300, 20, { button: "middle" });
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
    assert.deepEqual(await host.actions(), []);
  });
});

describe("functions the host calls", () => {
  test("openSettings in the website view asks for the settings dialog", async () => {
    await openWebsiteView({ colorScheme: "dark" });
    await page.evaluate(() => window.openSettings());
    const [call] = await host.waitForCalls("frame");
    assert.deepEqual(call.args, { action: "settings", theme: "dark" });
  });

  test("the settings button calls openSettings", async () => {
    await openWebsiteView();
    await page.click("#settings");
    await host.waitForCalls("frame");
    assert.deepEqual(await host.actions(), ["settings"]);
  });

  test("openSettings in the first-run form focuses the address field", async () => {
    ({ page, host } = await env.open());
    await until(async () => !(await snapshot(page)).stageHidden, "the form view");
    await page.focus("#keys");
    await page.evaluate(() => window.openSettings());
    assert.equal((await snapshot(page)).focus, "url");
    assert.deepEqual(await host.actions(), []);
  });

  test("requestClose asks for the close confirmation", async () => {
    await openWebsiteView();
    await page.evaluate(() => window.requestClose());
    const [call] = await host.waitForCalls("frame");
    assert.deepEqual(call.args, { action: "confirm", theme: "light" });
  });

  test("Escape in the main page closes nothing", async () => {
    ({ page, host } = await env.open());
    await until(async () => !(await snapshot(page)).stageHidden, "the form view");
    await page.keyboard.press("Escape");
    await page.focus("#keys");
    await page.keyboard.press("Escape");
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
    assert.deepEqual(await host.actions(), []);
  });
});

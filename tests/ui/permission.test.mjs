// The permission dialog in the overlay page, and the settings dialog's way
// to forget every site's answers.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { SITE_RECORD, launchPerFile, until } from "./harness.mjs";

const env = launchPerFile();
let page;
let host;

const asking = (request, theme = null) => ({ kind: "permission", theme, request });
const NOTIFICATIONS = { id: 7, host: "chat.example.com", kinds: ["notifications"] };

async function openPermission(request = NOTIFICATIONS, options = {}) {
  ({ page, host } = await env.open({ label: "overlay", pendingOverlay: asking(request, options.theme ?? null), ...options }));
  await until(() => page.evaluate(() => !document.getElementById("permission-stage").hidden), "the permission dialog");
}

function view() {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const style = (element) => getComputedStyle(element);
    const card = $("permission-stage").querySelector(".card");
    return {
      stages: ["stage", "confirm-stage", "permission-stage"].map((id) => $(id).hidden),
      title: $("permission-title").textContent,
      host: $("permission-host").textContent,
      what: $("permission-what").textContent,
      note: $("permission-note").textContent,
      buttons: [...card.querySelectorAll(".footer button")].map((b) => [b.id, b.textContent, b.disabled]),
      role: card.getAttribute("role"),
      label: $(card.getAttribute("aria-labelledby")).textContent,
      focus: document.activeElement === card ? "card" : document.activeElement?.id,
      theme: document.documentElement.dataset.theme,
      colours: {
        card: style(card).backgroundColor,
        ink: style($("permission-host")).color,
        allow: [style($("permission-allow")).backgroundColor, style($("permission-allow")).color],
        dim: style($("permission-stage")).backgroundColor,
      },
    };
  });
}

describe("the dialog", () => {
  const themes = {
    light: { card: "rgb(255, 254, 250)", ink: "rgb(32, 43, 37)", allow: ["rgb(36, 93, 71)", "rgb(255, 255, 255)"] },
    dark: { card: "rgb(34, 42, 37)", ink: "rgb(237, 242, 233)", allow: ["rgb(180, 212, 176)", "rgb(22, 51, 39)"] },
  };
  for (const [scheme, colours] of Object.entries(themes)) {
    test(`names the program, the site and what it wants, with 拒绝 and 允许 (${scheme})`, async () => {
      await openPermission(NOTIFICATIONS, { colorScheme: scheme });
      const shown = await view();
      assert.deepEqual(shown.stages, [true, true, false]);
      assert.equal(shown.title, "青舟");
      assert.equal(shown.host, "chat.example.com");
      assert.equal(shown.what, "想要向你发送通知");
      assert.equal(shown.note, "你的选择会被记住，可以在青舟设置中清除。");
      assert.deepEqual(shown.buttons, [["permission-deny", "拒绝", false], ["permission-allow", "允许", false]]);
      assert.deepEqual([shown.role, shown.label], ["alertdialog", "青舟"]);
      assert.equal(shown.focus, "card", "no button is chosen for the user");
      assert.equal(shown.theme, scheme, "a null theme follows the system");
      assert.deepEqual({ card: shown.colours.card, ink: shown.colours.ink, allow: shown.colours.allow }, colours);
      assert.equal(shown.colours.dim, "rgba(18, 25, 22, 0.38)");
    });
  }

  test("says what each kind of request wants", async () => {
    await openPermission();
    const cases = [
      [["notifications"], "想要向你发送通知"],
      [["microphone"], "想要使用你的麦克风"],
      [["camera"], "想要使用你的摄像头"],
      [["microphone", "camera"], "想要使用你的麦克风和摄像头"],
      [["screen"], "想要共享你的屏幕"],
      [["geolocation"], "想要获取你的位置"],
      [["popups"], "想要打开弹出窗口（例如登录窗口）"],
      [["usb"], "想要获得一项权限"],
      ["camera", "想要获得一项权限"],
    ];
    for (const [kinds, text] of cases) {
      await page.evaluate((options) => window.presentOverlay(options), asking({ id: 1, host: "a.example", kinds }));
      assert.equal((await view()).what, text, JSON.stringify(kinds));
    }
  });

  test("a long or hostile host name is shown as text, whole", async () => {
    const hostile = "<img src=x onerror=alert(1)>.example";
    await openPermission({ id: 2, host: hostile, kinds: ["camera"] });
    assert.equal((await view()).host, hostile);
    assert.equal(await page.evaluate(() => document.querySelectorAll("#permission-host *").length), 0);
  });
});

describe("answers", () => {
  const triggers = {
    "允许": ["allow", () => page.click("#permission-allow")],
    "拒绝": ["deny", () => page.click("#permission-deny")],
    Escape: ["dismiss", () => page.keyboard.press("Escape")],
  };
  for (const [name, [answer, trigger]] of Object.entries(triggers)) {
    test(`${name} answers "${answer}" once, and nothing else`, async () => {
      await openPermission();
      await trigger();
      await host.waitForCalls("permission");
      assert.deepEqual(await host.calls(), [{ name: "permission", args: { id: 7, answer } }]);
      assert.deepEqual((await view()).buttons.map(([, , disabled]) => disabled), [true, true]);
      await page.keyboard.press("Escape");
      await page.click("#permission-allow", { force: true }).catch(() => {});
      assert.equal((await host.calls("permission")).length, 1, "a second answer is not sent");
    });
  }

  test("Enter on the dialog answers nothing", async () => {
    await openPermission();
    await page.keyboard.press("Enter");
    await page.keyboard.press("Space");
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
    assert.deepEqual(await host.calls(), []);
  });

  test("the next request after an answer is shown fresh, with nothing given up", async () => {
    await openPermission();
    await page.click("#permission-deny");
    await host.waitForCalls("permission");
    await page.evaluate((options) => window.presentOverlay(options), asking({ id: 8, host: "meet.example.com", kinds: ["camera"] }));
    const shown = await view();
    assert.equal(shown.host, "meet.example.com");
    assert.deepEqual(shown.buttons.map(([, , disabled]) => disabled), [false, false]);
    await page.click("#permission-allow");
    await host.waitForCalls("permission", 2);
    assert.deepEqual((await host.calls("permission")).map((call) => call.args),
      [{ id: 7, answer: "deny" }, { id: 8, answer: "allow" }]);
  });
});

describe("forgetting in the settings dialog", () => {
  async function openSettings(answers = {}) {
    ({ page, host } = await env.open({
      label: "overlay",
      pendingOverlay: { kind: "settings", theme: null },
      answers: { configuration: { value: SITE_RECORD }, ...answers },
    }));
    await until(() => page.evaluate(() => !document.getElementById("stage").hidden), "the settings dialog");
  }
  const hint = () => page.evaluate(() => document.getElementById("permissions-hint").textContent);

  test("清除网站权限 forgets and says so", async () => {
    await openSettings();
    assert.equal(await page.evaluate(() => document.getElementById("site-permissions").hidden), false);
    assert.equal(await page.textContent("#forget-permissions"), "清除网站权限");
    assert.equal(await hint(), "清除后，网站再次请求通知、麦克风、摄像头等权限时会重新询问你。");
    await page.click("#forget-permissions");
    await host.waitForCalls("forget_permissions");
    await until(async () => (await hint()).startsWith("已清除"), "the confirmation text");
    assert.equal(await hint(), "已清除。网站再次请求权限时会重新询问你。");
  });

  test("a failure shows the host's text in the status line", async () => {
    await openSettings({ forget_permissions: { error: "无法清除网站权限：Permission denied" } });
    await page.click("#forget-permissions");
    await until(async () => (await page.textContent("#status")) !== "", "the status text");
    assert.equal(await page.textContent("#status"), "无法清除网站权限：Permission denied");
  });

  test("the first-run form has no such button", async () => {
    ({ page, host } = await env.open({}));
    await until(() => page.evaluate(() => !document.getElementById("stage").hidden), "the first-run form");
    assert.equal(await page.evaluate(() => document.getElementById("site-permissions").hidden), true);
  });
});

// The settings dialog's "添加网站为新应用…": a name and an address go to the
// host's new_app, which makes and starts the app; the dialog then closes.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { SITE_RECORD, launchPerFile, until } from "./harness.mjs";

const env = launchPerFile();
let page;
let host;

async function openSettings(answers = {}) {
  ({ page, host } = await env.open({
    label: "overlay",
    pendingOverlay: { kind: "settings", theme: null },
    answers: { configuration: { value: SITE_RECORD }, ...answers },
  }));
  await until(() => page.evaluate(() => !document.getElementById("stage").hidden), "the settings dialog");
}

const shown = () =>
  page.evaluate(() => ({
    settings: !document.getElementById("stage").hidden,
    newApp: !document.getElementById("new-app-stage").hidden,
    status: document.getElementById("new-app-status").textContent,
    focused: document.activeElement?.id,
  }));

describe("a new app from the settings dialog", () => {
  test("the button opens the form; 取消 goes back to the settings", async () => {
    await openSettings();
    assert.equal(await page.textContent("#open-new-app"), "添加网站为新应用…");
    await page.click("#open-new-app");
    assert.deepEqual(await shown(), { settings: false, newApp: true, status: "", focused: "new-app-name" });
    await page.click("#new-app-cancel");
    assert.deepEqual(await shown(), { settings: true, newApp: false, status: "", focused: "open-new-app" });
    assert.deepEqual(await host.calls("new_app"), []);
  });

  test("the name and address go to the host, and the dialog closes once the app is made", async () => {
    await openSettings({ new_app: { value: { id: "app.ferrow.desktop.you_jian", name: "邮件" } } });
    await page.click("#open-new-app");
    await page.fill("#new-app-name", "  邮件 ");
    await page.fill("#new-app-url", " https://mail.example.com ");
    await page.click("#new-app-submit");
    const [call] = await host.waitForCalls("new_app");
    assert.deepEqual(call.args, { name: "邮件", url: "https://mail.example.com" });
    await until(async () => (await host.actions()).includes("dismiss"), "the dialog's close");
    assert.equal((await shown()).status, "已创建「邮件」，正在打开…");
  });

  test("both fields are required, as in the first-run form", async () => {
    await openSettings();
    await page.click("#open-new-app");
    await page.fill("#new-app-url", "https://mail.example.com");
    await page.click("#new-app-submit");
    await page.fill("#new-app-name", "邮件");
    await page.fill("#new-app-url", "");
    await page.click("#new-app-submit");
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
    assert.deepEqual(await host.calls("new_app"), []);
  });

  test("the host's refusal shows in the form's status line and the dialog stays", async () => {
    await openSettings({ new_app: { error: "请输入可访问的 HTTP 或 HTTPS 网站地址" } });
    await page.click("#open-new-app");
    await page.fill("#new-app-name", "邮件");
    await page.fill("#new-app-url", "https://localhost.example");
    await page.click("#new-app-submit");
    await until(async () => (await shown()).status !== "", "the status text");
    assert.equal((await shown()).status, "请输入可访问的 HTTP 或 HTTPS 网站地址");
    assert.equal((await host.actions()).includes("dismiss"), false);
    assert.equal((await shown()).newApp, true);
  });

  test("the first-run form has no such button", async () => {
    ({ page, host } = await env.open({}));
    await until(() => page.evaluate(() => !document.getElementById("stage").hidden), "the first-run form");
    assert.equal(await page.evaluate(() => document.getElementById("other-sites").hidden), true);
  });
});

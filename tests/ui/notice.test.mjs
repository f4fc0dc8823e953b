// The notice page that stands in for a view's page (a server that cannot be
// reached, a refused certificate), and the bar's word on the connection:
// what is shown, which button has the keyboard, what each press sends.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { launchPerFile, until } from "./harness.mjs";

const env = launchPerFile();

const UNREACHABLE = {
  kind: "unreachable",
  heading: "无法打开 nas.home.arpa:8443",
  paragraphs: ["nas.home.arpa:8443 拒绝了连接。", "服务器可能没有运行。"],
  facts: [{ name: "网址", value: "https://nas.home.arpa:8443/", code: false }],
  buttons: [{ action: "retry", label: "重试", primary: true }],
  note: "将在 {seconds} 秒后自动重试。",
  countdown: 8000,
  waiting: false,
  reload: "retry",
  theme: null,
};

const CERTIFICATE = {
  kind: "certificate",
  heading: "nas.home.arpa:8443 的证书不受信任",
  paragraphs: ["青舟无法确认这台服务器的身份。"],
  facts: [
    { name: "问题", value: "证书的颁发者不受系统信任。\n证书已过期。", code: false },
    { name: "SHA-256 指纹", value: "AB:CD:EF", code: true },
  ],
  buttons: [
    { action: "trust", label: "仍然访问此服务器", primary: false },
    { action: "retry", label: "重试", primary: true },
  ],
  note: "",
  countdown: null,
  waiting: false,
  reload: "retry",
  theme: "dark",
};

// A site's page that stopped running, and one that no longer answers.
const CRASHED = {
  kind: "crashed",
  heading: "网页已停止运行",
  paragraphs: ["mail.example.com 的网页意外停止运行。", "重新加载即可继续使用，也可以按 F5。"],
  facts: [],
  buttons: [{ action: "reload", label: "重新加载", primary: true }],
  note: "",
  countdown: null,
  waiting: false,
  reload: "reload",
  cancel: "",
  theme: null,
};

const HUNG = {
  ...CRASHED,
  kind: "hung",
  heading: "网页无响应",
  paragraphs: ["mail.example.com 的网页长时间没有响应。", "可以等待它恢复，或者重新加载（未保存的内容可能会丢失）。"],
  buttons: [
    { action: "wait", label: "等待", primary: true },
    { action: "reload", label: "重新加载", primary: false },
  ],
  cancel: "wait",
};

async function openNotice(pendingNotice, options = {}) {
  const opened = await env.open({ label: "notice-site", pendingNotice, ...options });
  await until(() => opened.page.evaluate(() => !document.getElementById("notice-stage").hidden), "the notice");
  return opened;
}

function view(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const visible = (element) => element.getClientRects().length > 0;
    const stage = $("notice-stage");
    return {
      others: ["bar", "stage", "confirm-stage", "permission-stage", "site-stage"].filter((id) => visible($(id))),
      picture: [...stage.querySelectorAll(".notice-picture")].filter(visible).map((svg) => svg.classList[1]),
      heading: $("notice-heading").textContent,
      paragraphs: [...$("notice-paragraphs").children].map((p) => p.textContent),
      facts: [...$("notice-facts").querySelectorAll("dt")].map((dt) => [dt.textContent, dt.nextElementSibling.textContent]),
      code: [...$("notice-facts").querySelectorAll("dd.code")].map((dd) => getComputedStyle(dd).fontFamily),
      buttons: [...$("notice-buttons").children].map((b) => ({ label: b.textContent, primary: b.classList.contains("primary"), disabled: b.disabled })),
      focus: document.activeElement?.textContent ?? null,
      note: visible($("notice-note")) ? $("notice-note").textContent : null,
      theme: document.documentElement.dataset.theme,
      background: getComputedStyle(stage).backgroundColor,
    };
  });
}

describe("what the notice shows", () => {
  test("a server that cannot be reached: the host, why, the address and 重试 with the keyboard", async () => {
    const { page } = await openNotice(UNREACHABLE);
    const shown = await view(page);
    assert.deepEqual(shown.others, [], "neither the bar nor any dialog");
    assert.deepEqual(shown.picture, ["unreachable"]);
    assert.equal(shown.heading, "无法打开 nas.home.arpa:8443");
    assert.deepEqual(shown.paragraphs, UNREACHABLE.paragraphs);
    assert.deepEqual(shown.facts, [["网址", "https://nas.home.arpa:8443/"]]);
    assert.deepEqual(shown.buttons, [{ label: "重试", primary: true, disabled: false }]);
    assert.equal(shown.focus, "重试");
    assert.equal(shown.note, "将在 8 秒后自动重试。");
  });

  test("a refused certificate: its facts, and the keyboard on 重试, never on trusting", async () => {
    const { page } = await openNotice(CERTIFICATE);
    const shown = await view(page);
    assert.deepEqual(shown.picture, ["certificate"]);
    assert.deepEqual(shown.facts, [["问题", "证书的颁发者不受系统信任。\n证书已过期。"], ["SHA-256 指纹", "AB:CD:EF"]]);
    assert.match(shown.code[0], /mono|Consolas/i);
    assert.deepEqual(shown.buttons, [
      { label: "仍然访问此服务器", primary: false, disabled: false },
      { label: "重试", primary: true, disabled: false },
    ]);
    assert.equal(shown.focus, "重试");
    assert.equal(shown.note, null);
  });

  test("a site's page that stopped, and one that hangs: each its picture, the safe choice with the keyboard", async () => {
    for (const [notice, focus] of [[CRASHED, "重新加载"], [HUNG, "等待"]]) {
      const { page } = await openNotice(notice);
      const shown = await view(page);
      assert.deepEqual(shown.others, [], "neither the bar nor any dialog");
      assert.deepEqual(shown.picture, [notice.kind]);
      assert.equal(shown.heading, notice.heading);
      assert.deepEqual(shown.paragraphs, notice.paragraphs);
      assert.deepEqual(shown.facts, []);
      assert.equal(shown.focus, focus);
      assert.equal(shown.note, null);
    }
  });

  test("the host's look wins; without one the desktop's", async () => {
    for (const [notice, scheme, theme, background] of [
      [CERTIFICATE, "light", "dark", "rgb(20, 25, 22)"],
      [{ ...CERTIFICATE, theme: "light" }, "dark", "light", "rgb(239, 242, 237)"],
      [UNREACHABLE, "dark", "dark", "rgb(20, 25, 22)"],
      [UNREACHABLE, "light", "light", "rgb(239, 242, 237)"],
    ]) {
      const { page } = await openNotice(notice, { colorScheme: scheme });
      const shown = await view(page);
      assert.deepEqual([shown.theme, shown.background], [theme, background], `${notice.kind} on ${scheme}`);
    }
  });

  test("what the host sends is plain text", async () => {
    const hostile = "<img src=x onerror=alert(1)><b>x</b>";
    const { page } = await openNotice({
      ...UNREACHABLE,
      heading: hostile,
      paragraphs: [hostile],
      facts: [{ name: hostile, value: hostile }],
      buttons: [{ action: "retry", label: hostile, primary: true }],
    });
    const shown = await view(page);
    assert.equal(shown.heading, hostile);
    assert.equal(await page.evaluate(() => document.querySelectorAll("#notice-stage img, #notice-stage b").length), 0);
  });
});

describe("what the notice sends", () => {
  test("each button sends its action; F5 and Ctrl+R send the reload's", async () => {
    const { page, host } = await openNotice(CERTIFICATE);
    await page.keyboard.press("Enter");
    await page.keyboard.press("F5");
    await page.keyboard.press("Control+r");
    await page.getByText("仍然访问此服务器").click();
    const calls = await host.waitForCalls("notice", 4);
    assert.deepEqual(calls.map((call) => call.args.action), ["retry", "retry", "retry", "trust"]);
  });

  test("Escape sends the notice's way out, where it has one", async () => {
    let { page, host } = await openNotice(HUNG);
    await page.keyboard.press("Escape");
    await page.keyboard.press("F5");
    const calls = await host.waitForCalls("notice", 2);
    assert.deepEqual(calls.map((call) => call.args.action), ["wait", "reload"]);
    ({ page, host } = await openNotice(CRASHED));
    await page.keyboard.press("Escape");
    await page.keyboard.press("Enter");
    await host.waitForCalls("notice", 1);
    assert.deepEqual((await host.calls("notice")).map((call) => call.args.action), ["reload"], "no way out there");
  });

  test("while a step is under way the buttons wait, then the next page takes the keyboard", async () => {
    const { page, host } = await openNotice(UNREACHABLE);
    await page.evaluate((notice) => window.showNotice({ ...notice, waiting: true, note: "正在重新连接…", countdown: null }), UNREACHABLE);
    let shown = await view(page);
    assert.deepEqual(shown.buttons, [{ label: "重试", primary: true, disabled: true }]);
    assert.equal(shown.note, "正在重新连接…");
    await page.keyboard.press("F5");
    assert.equal((await host.calls("notice")).length, 0);
    await page.evaluate((notice) => window.showNotice(notice), UNREACHABLE);
    shown = await view(page);
    assert.equal(shown.focus, "重试");
    assert.equal(shown.buttons[0].disabled, false);
  });

  test("the countdown counts to the host's next try", async () => {
    const { page } = await openNotice(UNREACHABLE, { clock: true });
    assert.equal((await view(page)).note, "将在 8 秒后自动重试。");
    await page.clock.runFor(3000);
    assert.equal((await view(page)).note, "将在 5 秒后自动重试。");
    await page.clock.runFor(10000);
    assert.equal((await view(page)).note, "将在 0 秒后自动重试。");
  });
});

describe("the bar's word on the connection", () => {
  const chip = (page) => page.evaluate(() => {
    const element = document.getElementById("connection");
    return element.getClientRects().length > 0 ? element.textContent : null;
  });

  test("a certificate the user trusted is said beside the title, and goes with it", async () => {
    const { page } = await env.open({ label: "shell" });
    assert.equal(await chip(page), null);
    await page.evaluate(() => window.showConnection({ text: "已手动信任的证书" }));
    assert.equal(await chip(page), "已手动信任的证书");
    await page.evaluate(() => window.showConnection(null));
    assert.equal(await chip(page), null);
  });
});

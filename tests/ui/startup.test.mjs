// The main page from start to the website view: first run, saved site,
// rejections along the way, theme, and the page's fixed markup.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { DEFAULT_RECORD, SITE_RECORD, launchPerFile, snapshot, until } from "./harness.mjs";

const env = launchPerFile();

const formShown = (page) => until(async () => !(await snapshot(page)).stageHidden, "the form view");

describe("markup", () => {
  test("document language, title, policy and the single module script", async () => {
    const { page } = await env.open();
    const facts = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      policy: document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content,
      scripts: [...document.scripts].map((script) => [script.getAttribute("src"), script.type]),
      inlineStyles: document.querySelectorAll("[style], style").length,
      favicon: [document.getElementById("favicon").getAttribute("src"), document.getElementById("favicon").referrerPolicy],
      placeholder: document.getElementById("url").placeholder,
      maxShape: document.getElementById("max-shape").getAttribute("d"),
    }));
    assert.equal(facts.lang, "zh-CN");
    assert.equal(facts.title, "Pelt · 青舟");
    assert.equal(
      facts.policy,
      "default-src 'self'; style-src 'self'; script-src 'self'; img-src 'self' http: https: data:; " +
        "connect-src 'none'; object-src 'none'; base-uri 'none'; frame-src 'none'",
    );
    assert.deepEqual(facts.scripts, [["main.js", "module"]]);
    assert.equal(facts.inlineStyles, 0);
    assert.deepEqual(facts.favicon, ["mark.svg", "no-referrer"]);
    assert.equal(facts.placeholder, "https://example.com");
    assert.equal(facts.maxShape, "M3 3h10v10H3z");
  });

  test("the document names every module either page loads, so they are all fetched at once", async () => {
    for (const label of ["shell", "overlay"]) {
      const before = env.requests.length;
      const { page } = await env.open({ label });
      const preloaded = await page.evaluate(() =>
        [...document.querySelectorAll('link[rel="modulepreload"]')].map((link) => link.getAttribute("href")),
      );
      const loaded = env.requests.slice(before).map((entry) => entry.path.slice(1)).filter((path) => path.endsWith(".js"));
      assert.deepEqual(loaded.sort(), ["main.js", ...preloaded].sort(), label);
    }
  });

  test("the bar is 40 px high and the stage starts beneath it", async () => {
    const { page } = await env.open();
    await formShown(page);
    const boxes = await page.evaluate(() => ({
      bar: document.getElementById("bar").getBoundingClientRect().toJSON(),
      stage: document.getElementById("stage").getBoundingClientRect().toJSON(),
      button: document.getElementById("close").getBoundingClientRect().toJSON(),
    }));
    assert.equal(boxes.bar.height, 40);
    assert.equal(boxes.bar.width, 1040);
    assert.equal(boxes.stage.top, 40);
    assert.equal(boxes.stage.height, 660);
    // The buttons fill the bar down to its bottom border.
    assert.deepEqual([boxes.button.width, boxes.button.height, boxes.button.right], [44, 39, 1040]);
  });
});

describe("first run", () => {
  test("without a saved address the first-run form shows and metadata is never asked", async () => {
    const { page, host, errors } = await env.open({ clock: true });
    await formShown(page);
    const view = await snapshot(page);
    assert.equal(view.heading, "打开你的网站");
    assert.equal(view.intro, "输入网址，把常用网站放进青舟。");
    assert.equal(view.submit, "保存并进入");
    assert.equal(view.urlRequired, true);
    assert.deepEqual([view.clearHidden, view.hintHidden, view.dismissHidden, view.cancelHidden], [true, true, true, true]);
    assert.deepEqual([view.modal, view.role, view.ariaModal], [false, "region", null]);
    assert.equal(view.settingsHidden, true);
    assert.deepEqual(view.caps, ["Ctrl", "Alt", "G"]);
    assert.equal(view.pressed, "false");
    assert.equal(view.focus, "url");
    assert.equal(view.overlay, false);
    await page.clock.runFor(5000);
    // The form on screen, the page says it has painted (the host's drawn bar goes).
    assert.deepEqual((await host.calls()).map((call) => call.name), ["configuration", "shortcut_note", "block_lists", "painted"]);
    assert.deepEqual(errors, []);
  });

  test("where the shortcut works only with the focus, the first-run form says so under it", async () => {
    const note = "在这个 Wayland 会话中，唤醒快捷键只在青舟的窗口有焦点时有效；要在任何地方唤醒青舟，请在桌面的键盘设置中添加快捷键，命令为 pelt --toggle。";
    const { page } = await env.open({ answers: { shortcut_note: { value: note } } });
    await formShown(page);
    await until(() => page.evaluate(() => !document.getElementById("shortcut-note").hidden), "the note");
    const shown = await page.evaluate(() => {
      const element = document.getElementById("shortcut-note");
      const keys = document.getElementById("keys").getBoundingClientRect();
      return { text: element.textContent, below: element.getBoundingClientRect().top > keys.bottom };
    });
    assert.deepEqual(shown, { text: note, below: true });
  });

  test("saving an address enters the website view and starts asking for metadata", async () => {
    const { page, host } = await env.open({ answers: { save: { hold: true } } });
    await formShown(page);
    await page.fill("#url", "  https://Example.com/app  ");
    await page.click("#submit");
    await host.waitForHeld("save");
    assert.equal((await snapshot(page)).submitDisabled, true);
    assert.deepEqual((await host.calls("save"))[0].args, {
      config: { url: "https://Example.com/app", shortcut: "Ctrl+Alt+G", keys: [17, 18, 71], keep_site_links: false },
    });
    assert.equal((await host.calls("metadata")).length, 0);
    // The host answers the record as it stored it.
    await host.release("save", { value: { url: "https://example.com/app", shortcut: "Ctrl+Alt+G", keys: [17, 18, 71] } });
    await until(async () => (await snapshot(page)).stageHidden, "the website view");
    const view = await snapshot(page);
    assert.equal(view.settingsHidden, false);
    assert.equal(view.submitDisabled, false);
    await host.waitForCalls("metadata");
  });

  test("the browser's own check stops an empty or relative address before save", async () => {
    const { page, host } = await env.open();
    await formShown(page);
    for (const typed of ["", "   ", "example.com"]) {
      await page.fill("#url", typed);
      await page.click("#submit");
      assert.equal(await page.evaluate(() => document.getElementById("url").validity.valid), false, typed);
    }
    await page.fill("#url", "http://127.0.0.1:8080");
    await page.press("#url", "Enter");
    await host.waitForCalls("save");
    assert.equal((await host.calls("save")).length, 1);
  });

  test("a rejected save shows its text and keeps what was typed", async () => {
    const message = "请输入可访问的 HTTP 或 HTTPS 网站地址";
    const { page, host } = await env.open({ answers: { save: { error: message } } });
    await formShown(page);
    await page.fill("#url", "http://pelt.localhost/");
    await page.click("#submit");
    await until(async () => (await snapshot(page)).status === message, "the status text");
    const view = await snapshot(page);
    assert.equal(view.url, "http://pelt.localhost/");
    assert.equal(view.stageHidden, false);
    assert.equal(view.submitDisabled, false);
    assert.equal(view.heading, "打开你的网站");
    assert.equal((await host.calls("enter_site")).length, 0);
  });
});

describe("saved site", () => {
  test("configuration, then enter_site, then the website view and the first metadata call", async () => {
    const { page, host } = await env.open({ answers: { configuration: { value: SITE_RECORD } } });
    await host.waitForCalls("metadata");
    const names = (await host.calls()).map((call) => call.name);
    assert.deepEqual(names.slice(0, 3), ["configuration", "enter_site", "metadata"]);
    const view = await snapshot(page);
    assert.equal(view.stageHidden, true);
    assert.equal(view.settingsHidden, false);
    assert.equal(view.title, "Pelt · 青舟");
  });

  test("enter_site is awaited before the website view", async () => {
    const { page, host } = await env.open({
      answers: { configuration: { value: SITE_RECORD }, enter_site: { hold: true } },
    });
    await host.waitForHeld("enter_site");
    assert.equal((await snapshot(page)).settingsHidden, true);
    await host.release("enter_site", { value: null });
    await until(async () => !(await snapshot(page)).settingsHidden, "the settings button");
  });
});

describe("rejections at start", () => {
  const cases = [
    {
      name: "configuration",
      answers: { configuration: { error: "设置文件无法读取" } },
      status: "设置文件无法读取",
      url: "",
      calls: ["configuration", "shortcut_note", "block_lists", "painted"],
    },
    {
      name: "enter_site",
      answers: { configuration: { value: SITE_RECORD }, enter_site: { error: "主窗口不可用" } },
      status: "主窗口不可用",
      url: SITE_RECORD.url,
      calls: ["configuration", "enter_site", "shortcut_note", "block_lists", "painted"],
    },
  ];
  for (const { name, answers, status, url, calls } of cases) {
    test(`a rejected ${name} shows the first-run form with its text`, async () => {
      const { page, host } = await env.open({ answers, clock: true });
      await formShown(page);
      const view = await snapshot(page);
      assert.equal(view.status, status);
      assert.equal(view.heading, "打开你的网站");
      assert.equal(view.url, url);
      assert.equal(view.settingsHidden, true);
      // The page's own default record: no proxy, the advanced part folded,
      // the style folder only in the settings dialog.
      const advanced = await page.evaluate(() => [
        document.getElementById("advanced").open,
        document.getElementById("proxy").value,
        document.getElementById("user-folder").hidden,
      ]);
      assert.deepEqual(advanced, [false, "", true]);
      await page.clock.runFor(3000);
      assert.deepEqual((await host.calls()).map((call) => call.name), calls);
    });
  }

  test("without the host bridge the page still renders its form with the failure", async () => {
    const { page, errors } = await env.open({ bridge: false });
    await formShown(page);
    const view = await snapshot(page);
    assert.equal(view.overlay, false);
    assert.notEqual(view.status, "");
    assert.deepEqual(errors, []);
  });
});

describe("theme", () => {
  test("follows the system preference and its changes", async () => {
    const { page } = await env.open({ colorScheme: "dark" });
    await formShown(page);
    assert.equal((await snapshot(page)).theme, "dark");
    const colours = () =>
      page.evaluate(() => [getComputedStyle(document.body).backgroundColor, getComputedStyle(document.documentElement).colorScheme]);
    assert.deepEqual(await colours(), ["rgb(20, 25, 22)", "dark"]);
    await page.emulateMedia({ colorScheme: "light" });
    await until(async () => (await snapshot(page)).theme === "light", "the light theme");
    assert.deepEqual(await colours(), ["rgb(239, 242, 237)", "light"]);
  });
});

describe("applySaved", () => {
  test("a record with an address enters the website view; an empty one returns to the first-run form", async () => {
    const { page, host } = await env.open();
    await formShown(page);
    await page.evaluate((record) => window.applySaved(record), SITE_RECORD);
    await until(async () => (await snapshot(page)).stageHidden, "the website view");
    await host.waitForCalls("metadata");
    await page.evaluate((record) => window.applySaved(record), { ...DEFAULT_RECORD, shortcut: "Ctrl+Shift+K", keys: [17, 16, 75] });
    const view = await snapshot(page);
    assert.equal(view.stageHidden, false);
    assert.equal(view.heading, "打开你的网站");
    assert.equal(view.settingsHidden, true);
    assert.deepEqual(view.caps, ["Ctrl", "Shift", "K"]);
    assert.deepEqual([view.title, view.dragTitle, view.dragLabel, view.favicon], ["Pelt · 青舟", "", "Pelt · 青舟", "mark.svg"]);
    assert.equal(view.focus, "url");
  });
});

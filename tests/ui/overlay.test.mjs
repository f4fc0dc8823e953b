// The overlay page: the settings dialog and the close confirmation, how they
// are presented, dismissed and saved.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { SITE_RECORD, launchPerFile, snapshot, until } from "./harness.mjs";

const env = launchPerFile();
let page;
let host;

const SETTINGS = { kind: "settings", theme: null };
const CONFIRM = { kind: "confirm", theme: null };

async function openOverlay(options = {}) {
  ({ page, host } = await env.open({
    label: "overlay",
    answers: { configuration: { value: SITE_RECORD } },
    ...options,
  }));
}

async function openSettings(options = {}) {
  await openOverlay({ pendingOverlay: SETTINGS, ...options });
  await until(async () => !(await snapshot(page)).stageHidden, "the settings dialog");
}

const settle = () => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));

describe("start", () => {
  test("without pendingOverlay the page waits, blank, with its bar hidden and no calls", async () => {
    await openOverlay({ clock: true });
    const view = await snapshot(page);
    assert.equal(view.overlay, true);
    assert.deepEqual([view.stageHidden, view.confirmHidden], [true, true]);
    const styles = await page.evaluate(() => [
      getComputedStyle(document.getElementById("bar")).display,
      getComputedStyle(document.documentElement).backgroundColor,
      getComputedStyle(document.body).backgroundColor,
    ]);
    assert.deepEqual(styles, ["none", "rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)"]);
    await page.clock.runFor(5000);
    assert.deepEqual(await host.calls(), []);
  });

  test("pendingOverlay for settings shows the modal settings form", async () => {
    await openSettings({ pendingOverlay: { kind: "settings", theme: "dark" } });
    const view = await snapshot(page);
    assert.equal(view.theme, "dark");
    assert.deepEqual([view.modal, view.role, view.ariaModal], [true, "dialog", "true"]);
    assert.equal(view.heading, "青舟设置");
    assert.equal(view.intro, "管理启动网址和收起 / 唤醒快捷键。");
    assert.equal(view.submit, "保存设置");
    assert.equal(view.urlRequired, false);
    assert.deepEqual([view.clearHidden, view.hintHidden, view.dismissHidden, view.cancelHidden], [false, false, false, false]);
    assert.equal(view.confirmHidden, true);
    assert.equal(view.url, SITE_RECORD.url);
    assert.equal(view.focus, "url");
    const dim = await page.evaluate(() => getComputedStyle(document.getElementById("stage")).backgroundColor);
    assert.equal(dim, "rgba(18, 25, 22, 0.38)");
  });

  test("pendingOverlay for the confirmation focuses 取消 without asking for configuration", async () => {
    await openOverlay({ pendingOverlay: { kind: "confirm", theme: "light" }, colorScheme: "dark" });
    await until(async () => !(await snapshot(page)).confirmHidden, "the confirmation");
    const view = await snapshot(page);
    assert.equal(view.stageHidden, true);
    assert.equal(view.theme, "light");
    assert.equal(view.focus, "back");
    assert.deepEqual(await host.calls(), []);
  });

  test("the overlay never polls metadata", async () => {
    await openOverlay({ pendingOverlay: SETTINGS, clock: true });
    await until(async () => !(await snapshot(page)).stageHidden, "the settings dialog");
    await page.clock.runFor(5000);
    assert.deepEqual((await host.calls()).map((call) => call.name), ["configuration", "user_files", "shortcut_note", "block_lists"]);
  });
});

describe("presentations", () => {
  test("a null or unknown theme follows the system; an exact word is imposed", async () => {
    await openOverlay({ colorScheme: "dark" });
    for (const [theme, expected] of [[null, "dark"], ["light", "light"], ["Light", "dark"], [undefined, "dark"]]) {
      await page.evaluate((options) => window.presentOverlay(options), { kind: "confirm", theme });
      assert.equal((await snapshot(page)).theme, expected, String(theme));
    }
  });

  test("settings then confirm: the late configuration answer does not bring the form back", async () => {
    await openOverlay({ answers: { configuration: { hold: true } } });
    await page.evaluate((options) => window.presentOverlay(options), SETTINGS);
    await host.waitForHeld("configuration");
    await page.evaluate((options) => window.presentOverlay(options), CONFIRM);
    await host.release("configuration", { value: SITE_RECORD });
    await settle();
    const view = await snapshot(page);
    assert.equal(view.confirmHidden, false);
    assert.equal(view.stageHidden, true);
    assert.equal(view.focus, "back");
  });

  test("a late rejection of an older presentation is dropped too", async () => {
    await openOverlay({ answers: { configuration: { hold: true } } });
    await page.evaluate((options) => window.presentOverlay(options), SETTINGS);
    await host.waitForHeld("configuration");
    await page.evaluate((options) => window.presentOverlay(options), SETTINGS);
    await host.waitForCalls("configuration", 2);
    await host.release("configuration", { error: "旧的错误" });
    await settle();
    assert.equal((await snapshot(page)).stageHidden, true);
    await host.release("configuration", { value: SITE_RECORD });
    await until(async () => !(await snapshot(page)).stageHidden, "the settings dialog");
    assert.equal((await snapshot(page)).status, "");
  });

  test("confirm then settings hides the confirmation", async () => {
    await openOverlay({ pendingOverlay: CONFIRM });
    await until(async () => !(await snapshot(page)).confirmHidden, "the confirmation");
    await page.evaluate((options) => window.presentOverlay(options), SETTINGS);
    await until(async () => !(await snapshot(page)).stageHidden, "the settings dialog");
    assert.equal((await snapshot(page)).confirmHidden, true);
  });

  test("a rejected configuration shows the form with its text", async () => {
    await openSettings({ answers: { configuration: { error: "设置文件无法读取" } } });
    const view = await snapshot(page);
    assert.equal(view.status, "设置文件无法读取");
    // Nothing was shown before, so the form keeps the first-run variant.
    assert.equal(view.heading, "打开你的网站");
  });

  test("a new presentation refreshes the form from a fresh configuration", async () => {
    await openSettings();
    await page.fill("#url", "https://typed.example/");
    await host.answer("configuration", { value: { ...SITE_RECORD, url: "https://other.example/", shortcut: "Alt+Q", keys: [18, 81] } });
    await page.evaluate((options) => window.presentOverlay(options), SETTINGS);
    await until(async () => (await snapshot(page)).url === "https://other.example/", "the new record");
    assert.deepEqual((await snapshot(page)).caps, ["Alt", "Q"]);
  });
});

describe("dismissal", () => {
  const triggers = {
    "the dialog's close button": () => page.click("#dismiss"),
    "取消 in the settings form": () => page.click("#cancel"),
    "Escape in the settings form": () => page.keyboard.press("Escape"),
  };
  for (const [name, trigger] of Object.entries(triggers)) {
    test(`${name} sends frame "dismiss"`, async () => {
      await openSettings({ pendingOverlay: { kind: "settings", theme: "dark" } });
      await trigger();
      const [call] = await host.waitForCalls("frame");
      assert.deepEqual(call.args, { action: "dismiss", theme: "dark" });
    });
  }

  const confirmButtons = { back: "dismiss", tray: "tray", quit: "quit" };
  for (const [id, action] of Object.entries(confirmButtons)) {
    test(`#${id} in the confirmation sends frame "${action}"`, async () => {
      await openOverlay({ pendingOverlay: CONFIRM });
      await until(async () => !(await snapshot(page)).confirmHidden, "the confirmation");
      await page.click(`#${id}`);
      await host.waitForCalls("frame");
      assert.deepEqual(await host.actions(), [action]);
    });
  }

  test("Escape in the confirmation dismisses it", async () => {
    await openOverlay({ pendingOverlay: CONFIRM });
    await until(async () => !(await snapshot(page)).confirmHidden, "the confirmation");
    await page.keyboard.press("Escape");
    await host.waitForCalls("frame");
    assert.deepEqual(await host.actions(), ["dismiss"]);
  });

  test("Escape while recording is recorded and does not dismiss", async () => {
    await openSettings();
    await page.click("#keys");
    await page.keyboard.press("Escape");
    await settle();
    assert.deepEqual(await host.actions(), []);
    assert.deepEqual((await snapshot(page)).caps, ["Escape"]);
    await page.keyboard.press("Escape");
    await host.waitForCalls("frame");
    assert.deepEqual(await host.actions(), ["dismiss"]);
  });

  test("nothing dismisses while a save runs", async () => {
    await openSettings({ answers: { configuration: { value: SITE_RECORD }, save: { hold: true } } });
    await page.click("#submit");
    await host.waitForHeld("save");
    assert.equal((await snapshot(page)).submitDisabled, true);
    await page.click("#dismiss");
    await page.click("#cancel");
    await page.focus("#url");
    await page.keyboard.press("Escape");
    await page.keyboard.press("Enter");
    await settle();
    assert.deepEqual(await host.actions(), []);
    assert.equal((await host.calls("save")).length, 1, "no second save");
    await host.release("save", { error: "快捷键已被占用" });
    await until(async () => !(await snapshot(page)).submitDisabled, "the submit button");
    await page.click("#cancel");
    await host.waitForCalls("frame");
    assert.deepEqual(await host.actions(), ["dismiss"]);
  });
});

// In a Wayland session where the desktop runs no shortcut for Pelt, the
// host says so; it answers null while the desktop has not decided.
describe("the shortcut note", () => {
  const NOTE = "在这个 Wayland 会话中，唤醒快捷键只在青舟的窗口有焦点时有效；要在任何地方唤醒青舟，请在桌面的键盘设置中添加快捷键，命令为 pelt --toggle。";
  const cases = [
    { name: "the host's note shows under the shortcut", rule: { value: NOTE }, shown: NOTE, asks: 1 },
    { name: "nothing to say: no note", rule: { value: "" }, shown: null, asks: 1 },
    { name: "while the desktop has not decided the form asks again", rule: [{ value: null }, { value: null }, { value: NOTE }], shown: NOTE, asks: 3 },
    { name: "a desktop that never decides: no note after twelve asks", rule: { value: null }, shown: null, asks: 12 },
    { name: "a refused ask: no note", rule: { error: "x" }, shown: null, asks: 1 },
  ];
  const note = () => page.evaluate(() => {
    const element = document.getElementById("shortcut-note");
    return element.hidden ? null : element.textContent;
  });
  for (const { name, rule, shown, asks } of cases) {
    test(name, async () => {
      await openSettings({ answers: { configuration: { value: SITE_RECORD }, shortcut_note: rule } });
      await host.waitForCalls("shortcut_note", asks);
      await settle();
      assert.equal(await note(), shown);
      assert.equal((await host.calls("shortcut_note")).length, asks);
    });
  }

  test("a note still on its way when the form is shown again goes to the new form only", async () => {
    await openSettings({ answers: { configuration: { value: SITE_RECORD }, shortcut_note: { hold: true } } });
    await host.waitForHeld("shortcut_note");
    await host.answer("shortcut_note", { value: "" });
    await page.evaluate(() => window.presentOverlay({ kind: "settings", theme: null }));
    await host.waitForCalls("shortcut_note", 2);
    await host.release("shortcut_note", { value: NOTE });
    await settle();
    assert.equal(await note(), null);
  });
});

describe("saving from the settings dialog", () => {
  test("a successful save leaves the page as it is: the host closes the dialog", async () => {
    await openSettings();
    await page.fill("#url", " https://news.example/ ");
    await page.click("#submit");
    const [call] = await host.waitForCalls("save");
    assert.deepEqual(call.args, { config: { url: "https://news.example/", shortcut: "Ctrl+Alt+G", keys: [17, 18, 71], keep_site_links: false } });
    await settle();
    const view = await snapshot(page);
    assert.equal(view.stageHidden, false);
    assert.equal(view.heading, "青舟设置");
    assert.deepEqual((await host.calls()).map((entry) => entry.name), ["configuration", "user_files", "shortcut_note", "block_lists", "save"]);
  });

  test("an empty address may be saved; the clear button empties and focuses the field", async () => {
    await openSettings();
    await page.click("#clear-url");
    const view = await snapshot(page);
    assert.deepEqual([view.url, view.focus], ["", "url"]);
    await page.click("#submit");
    const [call] = await host.waitForCalls("save");
    assert.equal(call.args.config.url, "");
  });

  test("a relative address is still refused by the browser's check", async () => {
    await openSettings();
    await page.fill("#url", "example.com");
    await page.click("#submit");
    await settle();
    assert.deepEqual(await host.calls("save"), []);
  });

  test("the proxy field shows the stored proxy and sends what is typed; empty sends none", async () => {
    await openSettings({ answers: { configuration: { value: { ...SITE_RECORD, proxy: "socks5://127.0.0.1:1080" } } } });
    // A proxy in use shows the advanced part unfolded.
    assert.equal(await page.evaluate(() => document.getElementById("advanced").open), true);
    assert.equal(await page.inputValue("#proxy"), "socks5://127.0.0.1:1080");
    await page.fill("#proxy", "  http://127.0.0.1:3128 ");
    await page.click("#submit");
    const [typed] = await host.waitForCalls("save");
    assert.equal(typed.args.config.proxy, "http://127.0.0.1:3128");
    await page.fill("#proxy", "   ");
    await page.click("#submit");
    const [, emptied] = await host.waitForCalls("save", 2);
    assert.equal("proxy" in emptied.args.config, false);
  });

  test("the ad-blocking switch shows the stored choice and sends block_ads only when on", async () => {
    const note = "已载入 120 条过滤规则，另有 3 条无法使用而跳过。";
    await openSettings({ answers: { configuration: { value: SITE_RECORD }, block_lists: { value: { available: true, note } } } });
    await until(async () => (await page.textContent("#block-ads-hint")) === note, "the lists' note");
    assert.equal(await page.isChecked("#block-ads"), false);
    assert.equal(await page.isDisabled("#block-ads"), false);
    await page.click("#advanced summary");
    await page.click("#submit");
    const [off] = await host.waitForCalls("save");
    assert.equal("block_ads" in off.args.config, false);
    await page.check("#block-ads");
    await page.click("#submit");
    const [, on] = await host.waitForCalls("save", 2);
    assert.equal(on.args.config.block_ads, true);
  });

  test("without the lists the switch says so and cannot be turned on; one that is on can be turned off", async () => {
    const missing = { available: false, note: "未找到广告过滤列表（安装 webext-ublock-origin-chromium 后可用）" };
    for (const [stored, disabled] of [[false, true], [true, false]]) {
      await openSettings({ answers: { configuration: { value: { ...SITE_RECORD, block_ads: stored } }, block_lists: { value: missing } } });
      await until(async () => (await page.textContent("#block-ads-hint")) === missing.note, "the missing lists' note");
      assert.equal(await page.isChecked("#block-ads"), stored);
      assert.equal(await page.isDisabled("#block-ads"), disabled);
    }
  });

  test("the sleep choice shows the stored minutes and sends the chosen ones; 从不 sends none", async () => {
    await openSettings({ answers: { configuration: { value: { ...SITE_RECORD, sleep_when_hidden: 15, memory_limit_mb: 700 } } } });
    assert.equal(await page.inputValue("#sleep-when-hidden"), "15");
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll("#sleep-when-hidden option")].map((o) => o.textContent)),
      ["从不", "5 分钟", "15 分钟", "60 分钟"]);
    assert.match(await page.textContent("#sleep-hint"), /不会发送通知/);
    await page.click("#advanced summary");
    await page.selectOption("#sleep-when-hidden", "60");
    await page.click("#submit");
    const [chosen] = await host.waitForCalls("save");
    // The memory ceiling has no field and is kept as the host gave it.
    assert.deepEqual([chosen.args.config.sleep_when_hidden, chosen.args.config.memory_limit_mb], [60, 700]);
    await page.selectOption("#sleep-when-hidden", "0");
    await page.click("#submit");
    const [, never] = await host.waitForCalls("save", 2);
    assert.equal("sleep_when_hidden" in never.args.config, false);
  });

  test("a sleep time written by hand is one more choice, kept by a save", async () => {
    await openSettings({ answers: { configuration: { value: { ...SITE_RECORD, sleep_when_hidden: 30 } } } });
    assert.equal(await page.inputValue("#sleep-when-hidden"), "30");
    assert.equal(await page.evaluate(() => document.getElementById("sleep-when-hidden").selectedOptions[0].textContent), "30 分钟");
    await page.click("#submit");
    const [call] = await host.waitForCalls("save");
    assert.equal(call.args.config.sleep_when_hidden, 30);
  });

  test("a proxy the host refuses is said in the dialog", async () => {
    const refusal = 'invalid value: string "ftp://h:21", expected "direct", http://host:port or socks5://host:port';
    await openSettings({ answers: { configuration: { value: SITE_RECORD }, save: { error: refusal } } });
    assert.equal(await page.evaluate(() => document.getElementById("advanced").open), false);
    await page.click("#advanced summary");
    await page.fill("#proxy", "ftp://h:21");
    await page.click("#submit");
    await until(async () => (await snapshot(page)).status !== "", "the status text");
    assert.equal((await snapshot(page)).status, refusal);
  });

  test("a rejected save shows its text in the dialog", async () => {
    await openSettings({ answers: { configuration: { value: SITE_RECORD }, save: { error: "请输入完整网址，例如 https://example.com" } } });
    await page.click("#submit");
    await until(async () => (await snapshot(page)).status !== "", "the status text");
    assert.equal((await snapshot(page)).status, "请输入完整网址，例如 https://example.com");
  });
});

describe("the spelling languages", () => {
  const CHOICES = {
    installed: [
      { tag: "de-DE", name: "德语（德国）" },
      { tag: "en-US", name: "英语（美国）" },
      { tag: "fr-FR", name: "法语（法国）" },
    ],
    default: ["en-US"],
  };

  const listed = () =>
    page.$$eval("#spell-list label", (labels) =>
      labels.map((label) => ({
        tag: label.querySelector("input").value,
        text: label.textContent,
        ticked: label.querySelector("input").checked,
      })),
    );

  async function openWith(record, choices = CHOICES) {
    await openSettings({ answers: { configuration: { value: record }, spelling: { value: choices } } });
    // The choice sits in the folded advanced part, asked for when it opens.
    assert.equal(await page.evaluate(() => document.getElementById("advanced").open), false);
    await settle();
    assert.deepEqual(await host.calls("spelling"), []);
    await page.click("#advanced summary");
    await until(async () => (await page.$$("#spell-list > *")).length > 0, "the languages listed");
  }

  test("lists the dictionaries by name with the defaults ticked; untouched, the record gets no choice", async () => {
    await openWith(SITE_RECORD);
    assert.deepEqual(await listed(), [
      { tag: "de-DE", text: "德语（德国）", ticked: false },
      { tag: "en-US", text: "英语（美国）", ticked: true },
      { tag: "fr-FR", text: "法语（法国）", ticked: false },
    ]);
    await page.click("#submit");
    const [untouched] = await host.waitForCalls("save");
    assert.equal("spell_languages" in untouched.args.config, false);
    await page.click("#spell-list input[value='de-DE']");
    await page.click("#submit");
    const [, chosen] = await host.waitForCalls("save", 2);
    assert.deepEqual(chosen.args.config.spell_languages, ["de-DE", "en-US"]);
  });

  test("the record's choice is ticked instead; a language whose dictionary went stays until unticked", async () => {
    await openWith({ ...SITE_RECORD, spell_languages: ["fr-FR", "it-IT"] });
    assert.deepEqual(await listed(), [
      { tag: "de-DE", text: "德语（德国）", ticked: false },
      { tag: "en-US", text: "英语（美国）", ticked: false },
      { tag: "fr-FR", text: "法语（法国）", ticked: true },
      { tag: "it-IT", text: "it-IT（未安装词典）", ticked: true },
    ]);
    await page.click("#submit");
    const [kept] = await host.waitForCalls("save");
    assert.deepEqual(kept.args.config.spell_languages, ["fr-FR", "it-IT"]);
    await page.click("#spell-list input[value='fr-FR']");
    await page.click("#spell-list input[value='it-IT']");
    await page.click("#submit");
    const [, none] = await host.waitForCalls("save", 2);
    assert.deepEqual(none.args.config.spell_languages, []);
  });

  test("without dictionaries the form says so and keeps the record's choice", async () => {
    await openWith({ ...SITE_RECORD, spell_languages: [] }, { installed: [], default: ["en-US"] });
    assert.equal(await page.textContent("#spell-list"), "没有找到拼写词典。");
    await page.click("#submit");
    const [saved] = await host.waitForCalls("save");
    assert.deepEqual(saved.args.config.spell_languages, []);
  });
});

describe("the user's style folder", () => {
  test("the button opens the folder through the host; a refusal is said in the status line", async () => {
    await openSettings({
      answers: {
        configuration: { value: SITE_RECORD },
        open_user_folder: [{ value: null }, { error: "无法打开文件夹 /x：no file manager" }],
      },
    });
    await page.click("#advanced summary");
    assert.equal(await page.isVisible("#open-user-folder"), true);
    assert.equal(await page.textContent("#open-user-folder"), "打开自定义样式文件夹");
    assert.equal(await page.isVisible("#user-files-note"), false);
    await page.click("#open-user-folder");
    await host.waitForCalls("open_user_folder");
    assert.equal((await snapshot(page)).status, "");
    await page.click("#open-user-folder");
    await host.waitForCalls("open_user_folder", 2);
    await until(async () => (await snapshot(page)).status !== "", "the status text");
    assert.equal((await snapshot(page)).status, "无法打开文件夹 /x：no file manager");
    assert.deepEqual(await host.calls("save"), []);
  });

  test("files that cannot be used are said in the unfolded advanced part, once", async () => {
    const problems = ["/c/user.css 超过 1 MiB，未使用", "无法读取 /c/user.js: Is a directory"];
    await openSettings({
      answers: { configuration: { value: SITE_RECORD }, user_files: [{ value: problems }, { value: [] }] },
    });
    await until(() => page.isVisible("#user-files-note"), "the note");
    assert.equal(await page.textContent("#user-files-note"), problems.join("\n"));
    assert.equal(await page.evaluate(() => document.getElementById("advanced").open), true);
    // Shown again, the dialog has nothing new to say.
    await page.evaluate(() => window.presentOverlay({ kind: "settings", theme: null }));
    await host.waitForCalls("user_files", 2);
    await settle();
    assert.equal(await page.isVisible("#user-files-note"), false);
  });
});

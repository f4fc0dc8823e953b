// The bar's word on where the window is (another site's host, its
// connection, the way back) and its notices: what the host says is drawn as
// text, cut to fit the 40-pixel bar, light and dark; the controls call the
// host with the notice's number.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { SITE_RECORD, launchPerFile, snapshot, until } from "./harness.mjs";

const env = launchPerFile();
const shots = process.env.PELT_UI_SHOTS;

async function openWebsiteView(options = {}) {
  const opened = await env.open({ answers: { configuration: { value: SITE_RECORD } }, ...options });
  await until(async () => !(await snapshot(opened.page)).settingsHidden, "the website view");
  return opened;
}

// What the bar shows: each part's text and whether it is cut, and that all
// of it stays inside the bar and left of the window buttons.
const bar = (page) => page.evaluate(() => {
  const $ = (id) => document.getElementById(id);
  const part = (id) => {
    const element = $(id);
    if (element.getClientRects().length === 0) return null;
    const box = element.getBoundingClientRect();
    return {
      text: element.textContent,
      html: element.innerHTML,
      cut: element.scrollWidth > element.clientWidth,
      left: box.left,
      right: box.right,
      top: box.top,
      bottom: box.bottom,
    };
  };
  return {
    title: part("page-title"),
    host: part("where-host"),
    connection: part("connection"),
    back: part("where-back"),
    notice: part("bar-notice"),
    noticeText: part("bar-notice-text"),
    subject: part("bar-notice-subject"),
    control: part("bar-notice-action"),
    navLeft: document.querySelector("#bar nav").getBoundingClientRect().left,
    focus: document.activeElement?.id ?? null,
  };
});

const MARKUP = '<img src=x onerror="window.hacked=1"><b>bold</b>';
const LONG_HOST = `${"a-very-long-label-of-an-identity-provider.".repeat(4)}example.co.uk:8443`;
const LONG_TITLE = `${"一个非常非常长的网页标题 ".repeat(12)}${MARKUP}`;

const AWAY = {
  text: "连接不安全",
  away: true,
  host: "localhost:9090",
  secure: false,
  home: "127.0.0.1:8080",
};

function inside(shown, part) {
  assert.ok(shown[part], `${part} shown`);
  assert.ok(shown[part].top >= 0 && shown[part].bottom <= 40, `${part} within the bar: ${JSON.stringify(shown[part])}`);
  assert.ok(shown[part].right <= shown.navLeft + 0.5, `${part} left of the window buttons`);
}

describe("where the window is", () => {
  test("another site's host and connection beside the title, and the way back", async () => {
    const { page, host } = await openWebsiteView();
    await page.evaluate(() => window.showConnection(null));
    let shown = await bar(page);
    assert.equal(shown.host, null);
    assert.equal(shown.back, null);
    await page.evaluate((state) => window.showConnection(state), AWAY);
    shown = await bar(page);
    assert.equal(shown.host.text, "localhost:9090");
    assert.equal(shown.connection.text, "连接不安全");
    for (const part of ["title", "host", "connection", "back"]) inside(shown, part);
    assert.ok(shown.title.right <= shown.host.left && shown.host.right <= shown.connection.left, "title, host, connection in order");
    assert.equal(await page.getAttribute("#where-back", "title"), "回到 127.0.0.1:8080");
    await page.click("#where-back");
    const [call] = await host.waitForCalls("bar");
    assert.deepEqual(call.args, { action: "home" });
    // Back on the site: as before.
    await page.evaluate(() => window.showConnection(null));
    shown = await bar(page);
    assert.equal(shown.host, null);
    assert.equal(shown.back, null);
    assert.equal(shown.connection, null);
  });

  test("a long host and a long title with markup are shown as text, cut to fit", async () => {
    for (const viewport of [{ width: 1040, height: 700 }, { width: 480, height: 400 }]) {
      const { page } = await openWebsiteView({
        viewport,
        answers: { configuration: { value: SITE_RECORD }, metadata: { value: { title: LONG_TITLE } } },
      });
      await until(async () => (await bar(page)).title.text === LONG_TITLE, "the long title");
      await page.evaluate((state) => window.showConnection(state), { ...AWAY, host: LONG_HOST + MARKUP });
      const shown = await bar(page);
      assert.equal(shown.host.text, LONG_HOST + MARKUP);
      assert.ok(!shown.host.html.includes("<img"), "the host's markup is text");
      assert.ok(!shown.title.html.includes("<b>"), "the title's markup is text");
      assert.equal(await page.evaluate(() => window.hacked), undefined);
      assert.ok(shown.title.cut && shown.host.cut, `both cut at ${viewport.width}`);
      // The host keeps room of its own however long the title.
      assert.ok(shown.host.right - shown.host.left >= 47, `the host keeps some room: ${JSON.stringify(shown.host)}`);
      for (const part of ["title", "host", "connection", "back"]) inside(shown, part);
    }
  });
});

const NOTICES = [
  { id: 1, text: "已拦截弹出窗口", subject: "127.0.0.1:8080", detail: "…", action: "allow_popups", label: "允许" },
  { id: 2, text: "已拦截要在新窗口中提交的表单", subject: "forms.example.com", detail: "…", action: "", label: "" },
  { id: 3, text: "已拦截 16 个窗口", subject: "127.0.0.1:8080", detail: "…", action: "", label: "" },
  { id: 4, text: "站内链接已在浏览器中打开", subject: "docs.example.com", detail: "…", action: "keep_site_links", label: "改为在青舟中打开" },
];

describe("notices", () => {
  for (const notice of NOTICES) {
    test(`${notice.text}: drawn in the bar, its control calls the host, the keyboard stays`, async () => {
      const { page, host } = await openWebsiteView();
      const focusBefore = (await bar(page)).focus;
      await page.evaluate((value) => window.showBarNotice(value), notice);
      const shown = await bar(page);
      assert.equal(shown.noticeText.text, notice.text);
      assert.equal(shown.subject.text, notice.subject);
      assert.equal(shown.focus, focusBefore, "showing a notice takes no focus");
      for (const part of ["notice", "noticeText", "subject"]) inside(shown, part);
      if (notice.label === "") {
        assert.equal(shown.control, null);
      } else {
        inside(shown, "control");
        assert.equal(shown.control.text, notice.label);
        await page.click("#bar-notice-action");
        const [call] = await host.waitForCalls("bar");
        assert.deepEqual(call.args, { action: notice.action, id: notice.id });
      }
      await page.evaluate(() => window.showBarNotice(null));
      assert.equal((await bar(page)).notice, null);
    });
  }

  test("a page's host with markup is text, and a long one is cut beside the find field", async () => {
    const { page } = await openWebsiteView({ viewport: { width: 620, height: 400 } });
    await page.evaluate((state) => window.showConnection(state), AWAY);
    await page.evaluate((value) => window.showBarNotice(value), {
      ...NOTICES[3], subject: LONG_HOST + MARKUP,
    });
    await page.keyboard.press("Control+f").catch(() => {});
    const shown = await bar(page);
    assert.equal(shown.subject.text, LONG_HOST + MARKUP);
    assert.ok(!shown.subject.html.includes("<img"));
    assert.ok(shown.subject.cut);
    assert.equal(await page.evaluate(() => window.hacked), undefined);
    for (const part of ["notice", "noticeText", "subject", "control", "host", "back"]) inside(shown, part);
  });

  test("what is not a notice shows nothing, and a control without a label is not drawn", async () => {
    const { page } = await openWebsiteView();
    for (const value of [undefined, 7, "已拦截", { text: "" }, { text: "x" }, { id: "1", text: "x" }]) {
      await page.evaluate((v) => window.showBarNotice(v), value);
      assert.equal((await bar(page)).notice, null, JSON.stringify(value));
    }
    await page.evaluate(() => window.showBarNotice({ id: 9, text: "已拦截 2 个窗口", action: "allow_popups" }));
    const shown = await bar(page);
    assert.equal(shown.noticeText.text, "已拦截 2 个窗口");
    assert.equal(shown.control, null, "a control without a label is not drawn");
  });

  test("pictures of each notice and of where the window is, light and dark", { skip: !shots }, async () => {
    await mkdir(shots, { recursive: true });
    for (const colorScheme of ["light", "dark"]) {
      for (const notice of [null, ...NOTICES]) {
        const { page } = await openWebsiteView({
          colorScheme,
          answers: { configuration: { value: SITE_RECORD }, metadata: { value: { title: "Provider sign-in" } } },
        });
        await until(async () => (await bar(page)).title.text === "Provider sign-in", "the title");
        if (notice === null) await page.evaluate((state) => window.showConnection(state), AWAY);
        else await page.evaluate((value) => window.showBarNotice(value), notice);
        await page.screenshot({ path: path.join(shots, `bar-${notice?.id ?? "where"}-${colorScheme}.png`), clip: { x: 0, y: 0, width: 1040, height: 40 } });
      }
    }
  });
});

// Saves pictures of the shell page for a person to look at (not a test):
//   node tests/ui/screenshots.mjs [output folder]
// The first-run form, the settings dialog and the close confirmation, light
// and dark, at 1040 × 700 and 410 × 430, and the bar alone in the website
// view. Dialogs are drawn the way the program shows them: the overlay page,
// transparent, over the shell window (the bar and a stand-in website).
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { DEFAULT_RECORD, launch, pageAddress, snapshot, until } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const output = path.resolve(process.argv[2] ?? path.join(here, "screenshots"));

const SIZES = [
  { width: 1040, height: 700 },
  { width: 410, height: 430 },
];
const THEMES = ["light", "dark"];
const SITE = { url: "https://news.example.com/", shortcut: "Ctrl+Alt+G", keys: [17, 18, 71] };
const SITE_TITLE = "青舟日报 · 每日精选阅读";

const SITE_ICON =
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">` +
  `<rect width="32" height="32" rx="8" fill="#2d6cdf"/>` +
  `<path d="M9 23V9h9.5a4.5 4.5 0 0 1 0 9H13" fill="none" stroke="#fff" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/></svg>`;

const escapeAttribute = (text) => text.replaceAll("&", "&amp;").replaceAll('"', "&quot;");

// The shell window as the overlay covers it: the shell page (its bar) on
// top, a stand-in website beneath, and the overlay page over both.
function backdrop(url) {
  const shell = escapeAttribute(url.searchParams.get("shell"));
  const overlay = escapeAttribute(url.searchParams.get("overlay"));
  const body = `<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>backdrop</title>
<meta name="color-scheme" content="light dark">
<style>
  :root { color-scheme: light dark; font: 15px/1.6 Inter, "Microsoft YaHei UI", sans-serif; }
  body { margin: 0; background: #ffffff; color: #1f2933; }
  @media (prefers-color-scheme: dark) { body { background: #181b1f; color: #dde3ea; } .tile { background: #242a31 !important; } nav { border-color: #30363d !important; } }
  iframe { border: 0; display: block; }
  #shell { position: fixed; top: 0; left: 0; width: 100%; height: 40px; }
  #site { padding: 40px 0 0; }
  nav { display: flex; gap: 22px; padding: 14px 28px; border-bottom: 1px solid #e4e7eb; font-weight: 600; }
  nav span:first-child { color: #2d6cdf; }
  article { padding: 26px 28px; max-width: 760px; }
  h1 { font-size: 30px; margin: 0 0 12px; }
  .tiles { display: flex; flex-wrap: wrap; gap: 16px; padding: 0 28px; }
  .tile { flex: 1 1 180px; height: 120px; border-radius: 12px; background: #eef2f7; }
  #overlay { position: fixed; inset: 0; width: 100%; height: 100%; background: transparent; }
</style></head>
<body>
  <iframe id="shell" src="${shell}"></iframe>
  <div id="site">
    <nav><span>首页</span><span>科技</span><span>生活</span><span>读书</span><span>专栏</span></nav>
    <article>
      <h1>在安静的午后，读一篇好文章</h1>
      <p>青舟日报每天为你挑选值得细读的内容：深度报道、人物访谈与生活随笔。把常用网站放进一个干净的窗口，专注阅读，不被打扰。</p>
      <p>The quick brown fox jumps over the lazy dog. 这是一段用来检验排版的示例文字。</p>
    </article>
    <div class="tiles"><div class="tile"></div><div class="tile"></div><div class="tile"></div></div>
  </div>
  ${overlay ? `<iframe id="overlay" src="${overlay}"></iframe>` : ""}
</body></html>`;
  return { status: 200, type: "text/html; charset=utf-8", body };
}

const env = await launch({
  routes: {
    "/backdrop.html": backdrop,
    "/site-icon.svg": { status: 200, type: "image/svg+xml", body: SITE_ICON, cache: "max-age=3600" },
  },
});

const shellAnswers = () => ({
  configuration: { value: SITE },
  metadata: { value: { title: SITE_TITLE, theme: null, icon: `${env.origin}/site-icon.svg`, fallback: null } },
});

async function waitForBar(frame) {
  await until(
    () => frame.evaluate(() => document.getElementById("favicon").getAttribute("src").endsWith("site-icon.svg")),
    "the site icon in the bar",
  );
  await until(() => frame.evaluate(() => document.getElementById("favicon").complete), "the icon to load");
}

const SPELLING = {
  installed: [
    { tag: "de-DE", name: "德语（德国）" },
    { tag: "en-GB", name: "英语（英国）" },
    { tag: "en-US", name: "英语（美国）" },
    { tag: "fr-FR", name: "法语（法国）" },
    { tag: "sr-Latn-RS", name: "塞尔维亚语（拉丁文，塞尔维亚）" },
  ],
  default: ["en-US"],
};

async function dialog(kind, theme, size, { advanced = false } = {}) {
  const shell = pageAddress(env, { label: "shell", answers: shellAnswers() });
  const overlay = pageAddress(env, {
    label: "overlay",
    pendingOverlay: { kind, theme },
    answers: { configuration: { value: SITE }, spelling: { value: SPELLING } },
  });
  const { page } = await env.open({
    viewport: size,
    colorScheme: theme,
    address: `${env.origin}/backdrop.html?shell=${encodeURIComponent(shell)}&overlay=${encodeURIComponent(overlay)}`,
  });
  const frames = () => page.frames().filter((frame) => frame.url().includes("/index.html"));
  await until(() => frames().length === 2, "both pages");
  const shellFrame = frames().find((frame) => frame.url().includes(encodeURIComponent('"label":"shell"')));
  const overlayFrame = frames().find((frame) => frame !== shellFrame);
  await waitForBar(shellFrame);
  const visible = kind === "confirm" ? "confirm-stage" : "stage";
  await until(() => overlayFrame.evaluate((id) => !document.getElementById(id).hidden, visible), kind);
  if (advanced) {
    await overlayFrame.click("#advanced summary");
    await until(() => overlayFrame.evaluate(() => document.querySelectorAll("#spell-list label").length > 0), "the languages");
  }
  return page;
}

async function firstRun(theme, size) {
  const { page } = await env.open({ viewport: size, colorScheme: theme, answers: { configuration: { value: DEFAULT_RECORD } } });
  await until(async () => !(await snapshot(page)).stageHidden, "the first-run form");
  return page;
}

async function bar(theme) {
  const { page } = await env.open({ viewport: { width: 1040, height: 40 }, colorScheme: theme, answers: shellAnswers() });
  await waitForBar(page.mainFrame());
  return page;
}

await mkdir(output, { recursive: true });
const saved = [];
for (const theme of THEMES) {
  for (const size of SIZES) {
    const suffix = `${theme}-${size.width}x${size.height}`;
    const shots = {
      "first-run": () => firstRun(theme, size),
      settings: () => dialog("settings", theme, size),
      "settings-advanced": () => dialog("settings", theme, size, { advanced: true }),
      confirm: () => dialog("confirm", theme, size),
    };
    for (const [name, open] of Object.entries(shots)) {
      const page = await open();
      // Let the caret blink and fonts settle so pictures are stable.
      await page.evaluate(() => document.fonts.ready);
      const file = path.join(output, `${name}-${suffix}.png`);
      await page.screenshot({ path: file, caret: "hide" });
      saved.push(file);
    }
  }
  const page = await bar(theme);
  const file = path.join(output, `bar-${theme}-1040x40.png`);
  await page.screenshot({ path: file });
  saved.push(file);
}
await env.close();
console.log(saved.join("\n"));

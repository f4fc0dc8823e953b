// The shortcut recorder: idle → recording (click) → idle (first release of a
// chord key: new shortcut; click or loss of focus: no change).
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { launchPerFile, snapshot, until } from "./harness.mjs";

const env = launchPerFile();
let page;
let host;

// Saves are refused, so the form stays up while the tests read what it sent.
async function openForm() {
  ({ page, host } = await env.open({ answers: { save: { error: "保存失败" } } }));
  await until(async () => !(await snapshot(page)).stageHidden, "the form view");
}

// Sends a key event with a chosen key code: what an input method sends during
// composition (229), a key the engine cannot map (0), or the keypad with Num
// Lock on (Playwright's keypad keys are those of Num Lock off).
async function rawKey(type, keyCode, key, code = "") {
  const session = await page.context().newCDPSession(page);
  await session.send("Input.dispatchKeyEvent", { type, windowsVirtualKeyCode: keyCode, key, code });
  await session.detach();
}

async function record(press, release) {
  await page.click("#keys");
  for (const key of press) await page.keyboard.down(key);
  await page.keyboard.up(release);
  for (const key of [...press].reverse()) if (key !== release) await page.keyboard.up(key);
}

// The working copies reach the host only through save; submit to read them.
async function savedChord() {
  const before = (await host.calls("save")).length;
  await page.fill("#url", "https://example.com/");
  await page.click("#submit");
  const calls = await host.waitForCalls("save", before + 1);
  const { shortcut, keys } = calls.at(-1).args.config;
  return { shortcut, keys };
}

describe("recording a chord", () => {
  // Keys are Playwright's names for a US keyboard: "+" is the key named "+"
  // (Shift+= there), NumpadAdd the keypad's plus, Numpad1 the keypad's 1 with
  // Num Lock on, Meta the Windows key.
  const cases = [
    { press: ["Control", "Alt", "g"], release: "g", keys: [17, 18, 71], shortcut: "Ctrl+Alt+G" },
    { press: ["Control", "+"], release: "+", keys: [17, 187], shortcut: "Ctrl+Plus" },
    { press: ["Control", "NumpadAdd"], release: "NumpadAdd", keys: [17, 107], shortcut: "Ctrl+Plus" },
    { press: ["Control", " "], release: " ", keys: [17, 32], shortcut: "Ctrl+Space" },
    { press: ["Meta", "h"], release: "Meta", keys: [91, 72], shortcut: "Win+H" },
    { press: ["Shift", "F5"], release: "Shift", keys: [16, 116], shortcut: "Shift+F5" },
    { press: ["Control", "Alt", "Delete"], release: "Alt", keys: [17, 18, 46], shortcut: "Ctrl+Alt+Delete" },
    { press: ["Control", "Shift", "ArrowUp"], release: "ArrowUp", keys: [17, 16, 38], shortcut: "Ctrl+Shift+ArrowUp" },
  ];
  before(() => openForm());

  for (const { press, release, keys, shortcut } of cases) {
    test(`${press.join(" ")} released at ${release} → ${shortcut}`, async () => {
      await record(press, release);
      const view = await snapshot(page);
      assert.deepEqual(view.caps, shortcut.split("+"));
      assert.equal(view.pressed, "false");
      assert.deepEqual(await savedChord(), { shortcut, keys });
    });
  }

  test("the keypad's 1 with Num Lock on → Numpad1", async () => {
    await page.click("#keys");
    await page.keyboard.down("Alt");
    await rawKey("rawKeyDown", 97, "1", "Numpad1");
    await rawKey("keyUp", 97, "1", "Numpad1");
    await page.keyboard.up("Alt");
    assert.deepEqual((await snapshot(page)).caps, ["Alt", "Numpad1"]);
    assert.deepEqual(await savedChord(), { shortcut: "Alt+Numpad1", keys: [18, 97] });
  });

  test("a key held again keeps its first place", async () => {
    await page.click("#keys");
    await page.keyboard.down("Control");
    await page.keyboard.down("Alt");
    await page.keyboard.down("Control"); // auto-repeat
    await page.keyboard.down("k");
    await page.keyboard.up("k");
    await page.keyboard.up("Alt");
    await page.keyboard.up("Control");
    assert.deepEqual(await savedChord(), { shortcut: "Ctrl+Alt+K", keys: [17, 18, 75] });
  });

  test("a lower-case letter is shown upper-cased; a multi-letter key name is kept", async () => {
    await record(["Shift", "a"], "a");
    assert.deepEqual((await snapshot(page)).caps, ["Shift", "A"]);
    await record(["Tab"], "Tab");
    assert.deepEqual((await snapshot(page)).caps, ["Tab"]);
  });
});

describe("recorder states", () => {
  before(() => openForm());

  test("a click starts recording with its prompt and pressed state", async () => {
    await page.click("#keys");
    const view = await snapshot(page);
    assert.equal(view.pressed, "true");
    assert.equal(view.recorderText, "按下组合键，松开完成…");
    assert.deepEqual(view.caps, []);
    await page.click("#keys");
  });

  test("a second click cancels and keeps the previous shortcut", async () => {
    await page.click("#keys");
    await page.keyboard.down("Control");
    await page.keyboard.down("q");
    await page.click("#keys");
    await page.keyboard.up("q");
    await page.keyboard.up("Control");
    const view = await snapshot(page);
    assert.equal(view.pressed, "false");
    assert.deepEqual(view.caps, ["Ctrl", "Alt", "G"]);
  });

  test("losing focus cancels", async () => {
    await page.click("#keys");
    await page.keyboard.down("Control");
    await page.click("#url");
    await page.keyboard.up("Control");
    const view = await snapshot(page);
    assert.equal(view.pressed, "false");
    assert.deepEqual(view.caps, ["Ctrl", "Alt", "G"]);
    assert.deepEqual(await savedChord(), { shortcut: "Ctrl+Alt+G", keys: [17, 18, 71] });
  });

  test("composition (229) and unknown (0) key codes add nothing", async () => {
    await page.click("#keys");
    await rawKey("rawKeyDown", 229, "Process", "KeyA");
    await rawKey("rawKeyDown", 0, "Unidentified");
    await rawKey("keyUp", 229, "Process", "KeyA");
    await rawKey("keyUp", 0, "Unidentified");
    assert.equal((await snapshot(page)).pressed, "true", "a release of an ignored key does not complete");
    await page.keyboard.down("Alt");
    await page.keyboard.down("x");
    await page.keyboard.up("x");
    await page.keyboard.up("Alt");
    assert.deepEqual(await savedChord(), { shortcut: "Alt+X", keys: [18, 88] });
  });

  test("a release of a key pressed before recording began is ignored", async () => {
    await page.focus("#keys");
    await page.keyboard.down("Shift");
    await page.click("#keys");
    await page.keyboard.up("Shift");
    assert.equal((await snapshot(page)).pressed, "true");
    await page.keyboard.down("F9");
    await page.keyboard.up("F9");
    assert.deepEqual(await savedChord(), { shortcut: "F9", keys: [120] });
  });

  test("keys while recording reach neither the page's other handlers nor their default action", async () => {
    await page.evaluate(() => {
      window.__seen = [];
      document.addEventListener("keydown", (event) => window.__seen.push(event.key));
      document.addEventListener("keyup", (event) => window.__seen.push(event.key));
    });
    const saves = (await host.calls("save")).length;
    await page.click("#keys");
    await page.keyboard.down("Enter");
    await page.keyboard.up("Enter");
    assert.deepEqual(await page.evaluate(() => window.__seen), []);
    assert.deepEqual((await snapshot(page)).caps, ["Enter"]);
    assert.equal((await host.calls("save")).length, saves, "Enter did not submit the form");
    assert.equal((await snapshot(page)).pressed, "false", "Enter did not click the recorder again");
  });

  test("completing a recording clears the status line", async () => {
    await host.answer("save", { error: "快捷键已被占用" });
    await page.click("#submit");
    await until(async () => (await snapshot(page)).status === "快捷键已被占用", "the status text");
    await record(["Control", "j"], "j");
    assert.equal((await snapshot(page)).status, "");
  });
});

// The site form: the first-run view of the shell page ("打开你的网站") and
// the settings dialog of the overlay page ("青舟设置"). The address and the
// shortcut go to the host's save.
import { errorText, host } from "./bridge.js";
import { recordedShortcut, resetShortcut, startRecorder } from "./recorder.js";

const PERMISSIONS_HINT = "清除后，网站再次请求通知、麦克风、摄像头等权限时会重新询问你。";

const $ = (id) => document.getElementById(id);
const stage = $("stage");
const card = stage.querySelector(".card");
const dismissButton = $("dismiss");
const heading = $("heading");
const intro = $("intro");
const form = $("form");
const urlField = $("url");
const clearUrl = $("clear-url");
const urlHint = $("url-hint");
const keepSiteLinks = $("keep-site-links");
const blockAds = $("block-ads");
const blockAdsHint = $("block-ads-hint");
const advanced = $("advanced");
const proxyField = $("proxy");
const spellList = $("spell-list");
const userFolder = $("user-folder");
const openUserFolder = $("open-user-folder");
const userFilesNote = $("user-files-note");
const sleepChoice = $("sleep-when-hidden");
const status = $("status");
const cancelButton = $("cancel");
const submitButton = $("submit");
const sitePermissions = $("site-permissions");
const forgetButton = $("forget-permissions");
const permissionsHint = $("permissions-hint");
const shortcutNote = $("shortcut-note");
const otherSites = $("other-sites");

// What the host says of the shortcut in this session (in a Wayland session
// the desktop may not run it). The host waits about a second for the
// desktop's answer and says null while there is none; the form asks again,
// for as long as the desktop's portal may take to answer.
const NOTE_ASKS = 12;
let noteAsk = 0;

async function askShortcutNote() {
  const ask = ++noteAsk;
  shortcutNote.hidden = true;
  shortcutNote.textContent = "";
  for (let tries = 0; tries < NOTE_ASKS; tries++) {
    let note;
    try {
      note = await host.call("shortcut_note");
    } catch {
      return;
    }
    if (ask !== noteAsk || stage.hidden) return;
    if (typeof note === "string") {
      shortcutNote.textContent = note;
      shortcutNote.hidden = note === "";
      return;
    }
  }
}

// The spelling languages: the record's choice (null: never chosen, the
// locale's), and whether the user has changed the ticks since the form
// showed it. The record gets `spell_languages` only once the user has chosen.
let spelling = { chosen: null, touched: false, asked: false };
let spellAsk = 0;

function spellItem(tag, name, ticked, missing) {
  const label = document.createElement("label");
  const box = document.createElement("input");
  box.type = "checkbox";
  box.value = tag;
  box.checked = ticked;
  box.addEventListener("change", () => (spelling.touched = true));
  const text = document.createElement("span");
  text.textContent = missing ? `${name}（未安装词典）` : name;
  if (missing) label.classList.add("missing");
  label.title = tag;
  label.append(box, text);
  return label;
}

function resetSpelling(record) {
  ++spellAsk;
  spelling = { chosen: record.spell_languages ?? null, touched: false, asked: false };
  spellList.replaceChildren();
}

// Lists the installed dictionaries by their names, the record's choice (else
// the checker's defaults) ticked; a chosen language whose dictionary has
// gone stays listed, ticked, until unticked. Asked for once the advanced
// part is open.
async function showSpelling() {
  if (spelling.asked) return;
  spelling.asked = true;
  const ask = ++spellAsk;
  let choices;
  try {
    choices = await host.call("spelling");
  } catch {
    return;
  }
  if (ask !== spellAsk || !choices || !Array.isArray(choices.installed)) return;
  const ticked = new Set(spelling.chosen ?? choices.default ?? []);
  const items = choices.installed.map((entry) => spellItem(entry.tag, entry.name, ticked.has(entry.tag), false));
  const known = new Set(choices.installed.map((entry) => entry.tag));
  for (const tag of spelling.chosen ?? []) {
    if (!known.has(tag)) items.push(spellItem(tag, tag, true, true));
  }
  if (items.length === 0) {
    const none = document.createElement("span");
    none.className = "none";
    none.textContent = "没有找到拼写词典。";
    items.push(none);
  }
  spellList.replaceChildren(...items);
}

function chosenSpelling() {
  if (!spelling.touched) return spelling.chosen;
  return [...spellList.querySelectorAll("input:checked")].map((box) => box.value);
}

// What is wrong with user.css and user.js, said once: the host answers
// each problem only the first time. The advanced part opens to show it.
let filesAsk = 0;

async function askUserFiles() {
  const ask = ++filesAsk;
  userFilesNote.hidden = true;
  userFilesNote.textContent = "";
  let problems;
  try {
    problems = await host.call("user_files");
  } catch {
    return;
  }
  if (ask !== filesAsk || stage.hidden || !Array.isArray(problems) || problems.length === 0) return;
  userFilesNote.textContent = problems.join("\n");
  userFilesNote.hidden = false;
  advanced.open = true;
  showSpelling();
}

// Whether the lists to block with are installed, and what the host says of
// them: without them the switch cannot be turned on (one that is on stays
// on, so that saving keeps the user's choice).
let listsAsk = 0;
async function askBlockLists() {
  const ask = ++listsAsk;
  let lists;
  try {
    lists = await host.call("block_lists");
  } catch {
    return;
  }
  if (ask !== listsAsk || !lists || typeof lists.note !== "string") return;
  blockAds.disabled = lists.available !== true && !blockAds.checked;
  blockAdsHint.textContent = lists.note;
}

// Shows the record in the form, as the modal settings dialog (`dialog`) or as
// the first-run view, with `error` in its status line.
export function showForm(record, { dialog, error = "" }) {
  stage.classList.toggle("modal", dialog);
  if (dialog) {
    card.setAttribute("role", "dialog");
    card.setAttribute("aria-modal", "true");
  } else {
    card.setAttribute("role", "region");
    card.removeAttribute("aria-modal");
  }
  dismissButton.hidden = !dialog;
  cancelButton.hidden = !dialog;
  if (dialog) {
    heading.textContent = "青舟设置";
    intro.textContent = "管理启动网址和收起 / 唤醒快捷键。";
    submitButton.textContent = "保存设置";
  } else {
    heading.textContent = "打开你的网站";
    intro.textContent = "输入网址，把常用网站放进青舟。";
    submitButton.textContent = "保存并进入";
  }
  urlField.required = !dialog;
  clearUrl.hidden = !dialog;
  urlHint.hidden = !dialog;
  sitePermissions.hidden = !dialog;
  otherSites.hidden = !dialog;
  permissionsHint.textContent = PERMISSIONS_HINT;
  urlField.value = record.url;
  keepSiteLinks.checked = record.keep_site_links === true;
  blockAds.checked = record.block_ads === true;
  blockAds.disabled = false;
  // The page's own default record has no proxy: the desktop's.
  proxyField.value = record.proxy ?? "";
  advanced.open = proxyField.value !== "";
  resetSpelling(record);
  if (advanced.open) showSpelling();
  userFolder.hidden = !dialog;
  if (dialog) askUserFiles();
  else userFilesNote.hidden = true;
  // The page's own default record has neither: never, and no ceiling.
  showSleep(record.sleep_when_hidden ?? 0);
  memoryLimit = record.memory_limit_mb ?? 0;
  resetShortcut(record);
  status.textContent = error;
  stage.hidden = false;
  urlField.focus();
  askShortcutNote();
  askBlockLists();
}

// The memory ceiling has no field of its own: the form gives back what the
// host said, so a save from the form keeps it.
let memoryLimit = 0;

// A time written into the file by hand, not one of the choices, shows as
// one more, so that saving keeps it.
function showSleep(minutes) {
  for (const option of sleepChoice.querySelectorAll("option[data-stored]")) option.remove();
  const value = String(minutes);
  if (![...sleepChoice.options].some((option) => option.value === value)) {
    const stored = document.createElement("option");
    stored.value = value;
    stored.textContent = `${value} 分钟`;
    stored.dataset.stored = "";
    sleepChoice.append(stored);
  }
  sleepChoice.value = value;
}

export function hideForm() {
  stage.hidden = true;
}

export function focusAddress() {
  urlField.focus();
}

// A save runs from the press of the submit button until the host answers.
export function isSaving() {
  return submitButton.disabled;
}

// `onSaved` gets the record the host stored, which is the one to apply: the
// host puts the address in its normal form.
export function startForm({ onSaved }) {
  startRecorder({ onRecorded: () => (status.textContent = "") });

  advanced.addEventListener("toggle", () => {
    if (advanced.open) showSpelling();
  });

  clearUrl.addEventListener("click", () => {
    urlField.value = "";
    urlField.focus();
  });

  // Runs only after the browser's own check of the address field has passed.
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (submitButton.disabled) return;
    const config = {
      url: urlField.value.trim(),
      ...recordedShortcut(),
      keep_site_links: keepSiteLinks.checked,
    };
    // Off is no member at all, as in the file.
    if (blockAds.checked) config.block_ads = true;
    // Left empty, the desktop's proxy: the record then has no `proxy`. The
    // host checks the rest and says what is wrong in the status line.
    const proxy = proxyField.value.trim();
    if (proxy !== "") config.proxy = proxy;
    const languages = chosenSpelling();
    if (languages !== null) config.spell_languages = languages;
    const sleep = Number(sleepChoice.value);
    if (sleep > 0) config.sleep_when_hidden = sleep;
    if (memoryLimit > 0) config.memory_limit_mb = memoryLimit;
    submitButton.disabled = true;
    try {
      onSaved(await host.call("save", { config }));
    } catch (error) {
      status.textContent = errorText(error);
    } finally {
      submitButton.disabled = false;
    }
  });
}

// The settings dialog's button that opens the folder of user.css and user.js.
export function startUserFolder() {
  openUserFolder.addEventListener("click", async () => {
    openUserFolder.disabled = true;
    try {
      await host.call("open_user_folder");
      status.textContent = "";
    } catch (error) {
      status.textContent = errorText(error);
    } finally {
      openUserFolder.disabled = false;
    }
  });
}

// The settings dialog's button that forgets every site's permission answers.
export function startForgetPermissions() {
  forgetButton.addEventListener("click", async () => {
    forgetButton.disabled = true;
    try {
      await host.call("forget_permissions");
      permissionsHint.textContent = "已清除。网站再次请求权限时会重新询问你。";
      status.textContent = "";
    } catch (error) {
      status.textContent = errorText(error);
    } finally {
      forgetButton.disabled = false;
    }
  });
}

"use strict";

(() => {
  // The host injects `window.__pelt` before any page script runs: the label of
  // the web view that shows this page and `invoke`, which calls a host command
  // and settles with its JSON result or its error text. Everything the page
  // asks of the host goes through `host`.
  const host = (() => {
    const bridge = window.__pelt;
    const usable = bridge && typeof bridge.invoke === "function";
    return {
      label: bridge && typeof bridge.label === "string" ? bridge.label : "shell",
      call(name, args = {}) {
        if (!usable) return Promise.reject("无法连接青舟主程序");
        try {
          return Promise.resolve(bridge.invoke(name, args));
        } catch (error) {
          return Promise.reject(error);
        }
      },
    };
  })();

  const TITLE = "Pelt · 青舟";
  const MARK = "mark.svg";
  const METADATA_PAUSE_MS = 900;
  const MAXIMISE_PATH = "M3 3h10v10H3z";
  const RESTORE_PATH = "M5 4V2h9v9h-2M2 5h9v9H2z";
  const KEY_NAMES = new Map([
    ["Control", "Ctrl"],
    ["Meta", "Win"],
    [" ", "Space"],
    ["+", "Plus"],
  ]);

  const $ = (id) => document.getElementById(id);
  const root = document.documentElement;
  const drag = $("drag");
  const favicon = $("favicon");
  const pageTitle = $("page-title");
  const settingsButton = $("settings");
  const maxButton = $("max");
  const maxShape = $("max-shape");
  const stage = $("stage");
  const card = stage.querySelector(".card");
  const dismissButton = $("dismiss");
  const heading = $("heading");
  const intro = $("intro");
  const form = $("form");
  const urlField = $("url");
  const clearUrl = $("clear-url");
  const urlHint = $("url-hint");
  const recorder = $("keys");
  const keepSiteLinks = $("keep-site-links");
  const status = $("status");
  const cancelButton = $("cancel");
  const submitButton = $("submit");
  const confirmStage = $("confirm-stage");
  const leaveStage = $("leave-stage");
  const sitePermissions = $("site-permissions");
  const forgetButton = $("forget-permissions");
  const permissionsHint = $("permissions-hint");
  const permissionStage = $("permission-stage");
  const permissionCard = permissionStage.querySelector(".card");
  const permissionHost = $("permission-host");
  const permissionWhat = $("permission-what");
  const allowButton = $("permission-allow");
  const denyButton = $("permission-deny");
  const findBar = $("find");
  const findText = $("find-text");
  const findCount = $("find-count");
  const darkScheme = window.matchMedia("(prefers-color-scheme: dark)");

  const isOverlay = host.label === "overlay";
  let connected = false;
  let saved = { url: "", shortcut: "Ctrl+Alt+G", keys: [17, 18, 71] };
  let shortcut;
  let keys;
  let recording = false;
  const chord = new Map();
  let lastIcon = "";
  let siteTheme = "";
  let presentation = 0;
  // The permission request on screen and not answered yet: { id }.
  let asking = null;

  const ignore = () => {};

  const PERMISSIONS_HINT = "清除后，网站再次请求通知、麦克风、摄像头等权限时会重新询问你。";
  const WANTS = new Map([
    ["notifications", "想要向你发送通知"],
    ["microphone", "想要使用你的麦克风"],
    ["camera", "想要使用你的摄像头"],
    ["microphone camera", "想要使用你的麦克风和摄像头"],
    ["screen", "想要共享你的屏幕"],
    ["geolocation", "想要获取你的位置"],
  ]);

  function errorText(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  // Records come from the host; a missing field reads as empty rather than
  // breaking the page.
  function asRecord(value) {
    const record = value && typeof value === "object" ? value : {};
    return {
      url: typeof record.url === "string" ? record.url : "",
      shortcut: typeof record.shortcut === "string" ? record.shortcut : "",
      keys: Array.isArray(record.keys) ? [...record.keys] : [],
      keep_site_links: record.keep_site_links === true,
    };
  }

  // Theme

  function applyTheme() {
    const before = root.dataset.theme;
    root.dataset.theme = siteTheme || (darkScheme.matches ? "dark" : "light");
    // The window's frame follows the bar: a change is told to the host with
    // the theme every frame call carries.
    if (before && before !== root.dataset.theme && !isOverlay) frameAndShow("state");
  }

  function themeWord(value) {
    return value === "dark" || value === "light" ? value : "";
  }

  // Window frame

  function frame(action) {
    return host.call("frame", { action, theme: root.dataset.theme });
  }

  function showMaximized(maximized) {
    const label = maximized === true ? "还原" : "最大化";
    maxButton.title = label;
    maxButton.setAttribute("aria-label", label);
    maxShape.setAttribute("d", maximized === true ? RESTORE_PATH : MAXIMISE_PATH);
  }

  function frameAndShow(action) {
    frame(action).then(showMaximized, ignore);
  }

  // Bar contents

  function showTitle(title) {
    if (title === pageTitle.textContent) return;
    pageTitle.textContent = title;
    drag.title = title;
    drag.setAttribute("aria-label", title);
  }

  function isProbeable(address) {
    return typeof address === "string" && /^(?:https?:\/\/|data:image\/svg\+xml[;,])/i.test(address);
  }

  function applyIcon(icon, fallback) {
    const signature = JSON.stringify([icon, fallback]);
    if (signature === lastIcon) return;
    lastIcon = signature;
    favicon.src = MARK;
    const candidates = [];
    for (const address of [icon, fallback]) {
      if (isProbeable(address) && !candidates.includes(address)) candidates.push(address);
    }
    probeIcon(candidates, 0, signature);
  }

  // A detached image tries each candidate in turn; only the first that loads
  // while its pair is still the current one reaches the bar.
  function probeIcon(candidates, index, signature) {
    if (index >= candidates.length) return;
    const image = new Image();
    image.referrerPolicy = "no-referrer";
    image.onload = () => {
      if (signature === lastIcon) favicon.src = candidates[index];
    };
    image.onerror = () => {
      if (signature === lastIcon) probeIcon(candidates, index + 1, signature);
    };
    image.src = candidates[index];
  }

  function applyMetadata(answer) {
    const title = typeof answer.title === "string" && answer.title !== "" ? answer.title : TITLE;
    showTitle(title);
    siteTheme = themeWord(answer.theme);
    applyTheme();
    applyIcon(answer.icon, answer.fallback);
  }

  // The host tells the page when the site's title, theme or icon changed
  // (siteMetadataChanged) and the page then asks for them, so a site that
  // changes nothing costs nothing. One call at a time, and the next one no
  // sooner than METADATA_PAUSE_MS after it: a site that changes them all the
  // time costs at most one call per pause. A failed call is asked again
  // after the pause. While the page is hidden (window hidden or minimised)
  // a change is only noted; the page asks as soon as it shows.
  let metadataWanted = false;
  let askingMetadata = false;
  const pause = (ms) => new Promise((done) => window.setTimeout(done, ms));

  async function askMetadata() {
    askingMetadata = true;
    try {
      while (metadataWanted && connected && !document.hidden) {
        metadataWanted = false;
        try {
          const answer = await host.call("metadata");
          if (answer && typeof answer === "object" && connected) applyMetadata(answer);
        } catch {
          metadataWanted = true;
        }
        await pause(METADATA_PAUSE_MS);
      }
    } finally {
      askingMetadata = false;
    }
  }

  function wantMetadata() {
    if (isOverlay) return;
    metadataWanted = true;
    if (!askingMetadata) askMetadata();
  }

  document.addEventListener("visibilitychange", () => {
    if (!document.hidden && metadataWanted && !askingMetadata) askMetadata();
  });

  // Shortcut recorder

  function renderRecorder() {
    const caps = (shortcut ?? "")
      .split("+")
      .filter((part) => part !== "")
      .map((part) => {
        const cap = document.createElement("kbd");
        cap.textContent = part;
        return cap;
      });
    recorder.replaceChildren(...caps);
    recorder.setAttribute("aria-pressed", String(recording));
  }

  function startRecording() {
    recording = true;
    chord.clear();
    recorder.setAttribute("aria-pressed", "true");
    recorder.textContent = "按下组合键，松开完成…";
  }

  function stopRecording() {
    recording = false;
    chord.clear();
    renderRecorder();
  }

  function keyLabel(event) {
    if (KEY_NAMES.has(event.key)) return KEY_NAMES.get(event.key);
    if (event.code.startsWith("Numpad")) return event.code;
    return [...event.key].length === 1 ? event.key.toUpperCase() : event.key;
  }

  function suppress(event) {
    event.preventDefault();
    event.stopPropagation();
  }

  recorder.addEventListener("click", () => {
    if (recording) stopRecording();
    else startRecording();
  });

  recorder.addEventListener("blur", () => {
    if (recording) stopRecording();
  });

  recorder.addEventListener("keydown", (event) => {
    if (!recording) return;
    suppress(event);
    if (event.keyCode === 229 || event.keyCode === 0) return;
    chord.set(event.keyCode, keyLabel(event));
  });

  recorder.addEventListener("keyup", (event) => {
    if (!recording || !chord.has(event.keyCode)) return;
    suppress(event);
    keys = [...chord.keys()];
    shortcut = [...chord.values()].join("+");
    status.textContent = "";
    stopRecording();
  });

  // Find bar: the host opens it when Ctrl+F reaches the site view, finds
  // in the site as the text changes, and reports the number of matches.

  function find(action) {
    host.call("find", { action, text: findText.value }).catch(ignore);
  }

  function openFind() {
    if (!connected || isOverlay) return;
    findBar.hidden = false;
    findText.focus();
    findText.select();
  }

  function hideFind() {
    findBar.hidden = true;
    findCount.textContent = "";
    findCount.classList.remove("none");
  }

  // Escape, the close button: the host clears the highlighting and gives
  // the keyboard back to the site.
  function closeFind() {
    if (findBar.hidden) return;
    hideFind();
    host.call("find", { action: "close" }).catch(ignore);
  }

  function showFindMatches(count, more) {
    if (findBar.hidden || findText.value === "" || typeof count !== "number") return;
    findCount.textContent = count === 0 ? "无匹配" : `${count}${more === true ? "+" : ""} 处匹配`;
    findCount.classList.toggle("none", count === 0);
  }

  function step(action) {
    if (findText.value !== "") find(action);
  }

  findText.addEventListener("input", () => {
    findCount.textContent = "";
    findCount.classList.remove("none");
    find("search");
  });

  findText.addEventListener("keydown", (event) => {
    if (event.key === "Enter") {
      event.preventDefault();
      step(event.shiftKey ? "previous" : "next");
    } else if (event.key === "Escape") {
      event.preventDefault();
      closeFind();
    }
  });

  $("find-next").addEventListener("click", () => step("next"));
  $("find-previous").addEventListener("click", () => step("previous"));
  $("find-close").addEventListener("click", closeFind);

  // Ctrl+F while the bar has the keyboard selects the text again.
  document.addEventListener("keydown", (event) => {
    if (event.ctrlKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === "f" && !findBar.hidden) {
      event.preventDefault();
      openFind();
    }
  });

  // Views

  function showForm(error = "") {
    stage.classList.toggle("modal", connected);
    if (connected) {
      card.setAttribute("role", "dialog");
      card.setAttribute("aria-modal", "true");
    } else {
      card.setAttribute("role", "region");
      card.removeAttribute("aria-modal");
    }
    settingsButton.hidden = true;
    dismissButton.hidden = !connected;
    cancelButton.hidden = !connected;
    if (connected) {
      heading.textContent = "青舟设置";
      intro.textContent = "管理启动网址和收起 / 唤醒快捷键。";
      submitButton.textContent = "保存设置";
    } else {
      heading.textContent = "打开你的网站";
      intro.textContent = "输入网址，把常用网站放进青舟。";
      submitButton.textContent = "保存并进入";
    }
    urlField.required = !connected;
    clearUrl.hidden = !connected;
    urlHint.hidden = !connected;
    sitePermissions.hidden = !connected;
    permissionsHint.textContent = PERMISSIONS_HINT;
    urlField.value = saved.url;
    shortcut = saved.shortcut;
    keys = [...saved.keys];
    keepSiteLinks.checked = saved.keep_site_links === true;
    stopRecording();
    status.textContent = error;
    stage.hidden = false;
    urlField.focus();
  }

  function showWebsite() {
    connected = true;
    stage.hidden = true;
    settingsButton.hidden = false;
    wantMetadata();
  }

  // Functions the host calls

  function applySaved(record) {
    saved = asRecord(record);
    if (saved.url !== "") {
      showWebsite();
      return;
    }
    connected = false;
    hideFind();
    lastIcon = "";
    siteTheme = "";
    applyTheme();
    pageTitle.textContent = TITLE;
    drag.title = "";
    drag.setAttribute("aria-label", TITLE);
    favicon.src = MARK;
    showForm();
  }

  function openSettings() {
    if (connected && !isOverlay) frame("settings").catch(ignore);
    else urlField.focus();
  }

  function requestClose() {
    frame("confirm").catch(ignore);
  }

  // Permission dialog

  function showPermission(request) {
    const details = request && typeof request === "object" ? request : {};
    const kinds = Array.isArray(details.kinds) ? details.kinds.filter((k) => typeof k === "string") : [];
    permissionHost.textContent = typeof details.host === "string" ? details.host : "";
    permissionWhat.textContent = WANTS.get(kinds.join(" ")) ?? "想要获得一项权限";
    allowButton.disabled = false;
    denyButton.disabled = false;
    asking = Number.isSafeInteger(details.id) ? { id: details.id } : null;
    permissionStage.hidden = false;
    // Nothing is chosen for the user: Enter answers nothing until a button
    // has the focus.
    permissionCard.focus();
  }

  function answerPermission(answer) {
    if (!asking) return;
    const { id } = asking;
    asking = null;
    allowButton.disabled = true;
    denyButton.disabled = true;
    host.call("permission", { id, answer }).catch(ignore);
  }

  function presentOverlay(options) {
    const number = ++presentation;
    const request = options && typeof options === "object" ? options : {};
    siteTheme = themeWord(request.theme);
    applyTheme();
    stage.hidden = true;
    asking = null;
    permissionStage.hidden = true;
    const confirming = request.kind === "confirm";
    confirmStage.hidden = !confirming;
    if (confirming) {
      $("back").focus();
      return;
    }
    leaveStage.hidden = request.kind !== "leave";
    leaveAnswered = false;
    if (request.kind === "leave") {
      // The safe answer has the focus: Enter keeps the user's work.
      $("leave-stay").focus();
      return;
    }
    if (request.kind === "permission") {
      showPermission(request.request);
      return;
    }
    host.call("configuration").then(
      (record) => {
        if (number !== presentation) return;
        saved = asRecord(record);
        connected = true;
        showForm();
      },
      (error) => {
        if (number !== presentation) return;
        showForm(errorText(error));
      },
    );
  }

  // Dialog buttons

  // The website's leave question: only 离开 lets the page go.
  let leaveAnswered = false;
  function answerLeave(leave) {
    if (leaveStage.hidden || leaveAnswered) return;
    leaveAnswered = true;
    host.call("leave", { leave }).catch(ignore);
  }

  function dismiss() {
    if (!leaveStage.hidden) {
      answerLeave(false);
      return;
    }
    // Closing the permission dialog answers nothing that is kept.
    if (!permissionStage.hidden) {
      answerPermission("dismiss");
      return;
    }
    // A running save keeps the dialog up until its answer arrives.
    if (submitButton.disabled) return;
    frame("dismiss").catch(ignore);
  }

  dismissButton.addEventListener("click", dismiss);
  cancelButton.addEventListener("click", dismiss);
  $("back").addEventListener("click", dismiss);
  $("tray").addEventListener("click", () => frame("tray").catch(ignore));
  $("quit").addEventListener("click", () => frame("quit").catch(ignore));

  // Escape closes the dialog when it is let go: hiding the overlay while the
  // key is still down leaves its release to a hidden page, and the engine
  // then swallows the next Escape once the dialog is shown again.
  let escapePressed = false;
  document.addEventListener("keydown", (event) => {
    if (isOverlay && event.key === "Escape") escapePressed = !recording;
  });
  document.addEventListener("keyup", (event) => {
    if (!isOverlay || event.key !== "Escape" || !escapePressed) return;
    escapePressed = false;
    if (!recording) dismiss();
  });

  $("leave-stay").addEventListener("click", () => answerLeave(false));
  $("leave-go").addEventListener("click", () => answerLeave(true));
  allowButton.addEventListener("click", () => answerPermission("allow"));
  denyButton.addEventListener("click", () => answerPermission("deny"));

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
      shortcut,
      keys: [...keys],
      keep_site_links: keepSiteLinks.checked,
    };
    submitButton.disabled = true;
    try {
      await host.call("save", { config });
      // The overlay's dialog is closed by the host, which also updates the main page.
      if (!isOverlay) applySaved(config);
    } catch (error) {
      status.textContent = errorText(error);
    } finally {
      submitButton.disabled = false;
    }
  });

  // Title bar

  for (const action of ["min", "max", "close"]) {
    $(action).addEventListener("click", () => frameAndShow(action));
  }

  drag.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    frameAndShow(event.detail === 2 ? "max" : "drag");
  });

  settingsButton.addEventListener("click", openSettings);

  // Start

  async function initialise() {
    try {
      saved = asRecord(await host.call("configuration"));
      if (saved.url !== "") {
        await host.call("enter_site");
        showWebsite();
      } else {
        showForm();
      }
    } catch (error) {
      showForm(errorText(error));
    }
  }

  Object.assign(window, {
    applySaved,
    openSettings,
    requestClose,
    presentOverlay,
    openFind,
    showFindMatches,
    siteMetadataChanged: wantMetadata,
  });

  root.classList.toggle("overlay", isOverlay);
  applyTheme();
  darkScheme.addEventListener("change", applyTheme);

  if (isOverlay) {
    const pending = window.pendingOverlay;
    if (pending && typeof pending === "object") presentOverlay(pending);
  } else {
    window.addEventListener("resize", () => frameAndShow("state"));
    initialise();
  }
})();

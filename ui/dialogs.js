// The overlay's dialogs over the shell window: the close confirmation, the
// permission request, the website's leave question and its own dialogs,
// and how any of them,
// the settings dialog too, is dismissed.
import { frame, host, ignore } from "./bridge.js";
import { isSaving } from "./form.js";
import { isCreating } from "./new-app.js";
import { isRecording } from "./recorder.js";

const WANTS = new Map([
  ["notifications", "想要向你发送通知"],
  ["microphone", "想要使用你的麦克风"],
  ["camera", "想要使用你的摄像头"],
  ["microphone camera", "想要使用你的麦克风和摄像头"],
  ["screen", "想要共享你的屏幕"],
  ["geolocation", "想要获取你的位置"],
  ["popups", "想要打开弹出窗口（例如登录窗口）"],
]);

const $ = (id) => document.getElementById(id);
const confirmStage = $("confirm-stage");
const leaveStage = $("leave-stage");
const siteStage = $("site-stage");
const permissionStage = $("permission-stage");
const permissionCard = permissionStage.querySelector(".card");
const permissionHost = $("permission-host");
const permissionWhat = $("permission-what");
const allowButton = $("permission-allow");
const denyButton = $("permission-deny");

// The permission request on screen and not answered yet: { id }.
let asking = null;

// Takes the confirmation and the permission request off the screen; an
// unanswered request stays unanswered.
export function hideDialogs() {
  asking = null;
  permissionStage.hidden = true;
  confirmStage.hidden = true;
  leaveStage.hidden = true;
  siteStage.hidden = true;
  siteAsking = null;
}

// The website's leave question: only 离开 lets the page go.
let leaveAnswered = false;

export function showLeaveQuestion() {
  leaveAnswered = false;
  leaveStage.hidden = false;
  // The safe answer has the focus: Enter keeps the user's work.
  $("leave-stay").focus();
}

function answerLeave(leave) {
  if (leaveStage.hidden || leaveAnswered) return;
  leaveAnswered = true;
  host.call("leave", { leave }).catch(ignore);
}

// A website's own alert, confirm or prompt, naming the site. Everything the
// page wrote is shown as plain text: the host bounds it, the page isolates
// its writing direction so it cannot turn the host name or the buttons
// round.
let siteAsking = null;
const siteText = $("site-text");
const siteCard = siteStage.querySelector(".card");
const siteStop = $("site-stop");

export function showSiteDialog(request) {
  const details = request && typeof request === "object" ? request : {};
  const kind = ["alert", "confirm", "prompt"].includes(details.kind) ? details.kind : "alert";
  $("site-host").textContent = typeof details.host === "string" ? details.host : "";
  $("site-message").textContent = typeof details.message === "string" ? details.message : "";
  siteText.hidden = kind !== "prompt";
  siteText.value = kind === "prompt" && typeof details.text === "string" ? details.text : "";
  $("site-cancel").hidden = kind === "alert";
  siteStop.checked = false;
  $("site-stop-row").hidden = details.offer_stop !== true;
  siteAsking = Number.isSafeInteger(details.id) ? { id: details.id, kind } : null;
  siteCard.hidden = false;
  siteStage.hidden = false;
  if (kind === "prompt") {
    siteText.focus();
    siteText.select();
  } else {
    $("site-ok").focus();
  }
}

function answerSite(confirmed) {
  if (!siteAsking) return;
  const { id, kind } = siteAsking;
  siteAsking = null;
  const text = kind === "prompt" && confirmed ? siteText.value : "";
  // The dim stays a moment for the page's next dialog; the answered card goes.
  siteCard.hidden = true;
  host.call("site_dialog", { id, confirmed, text, stop: siteStop.checked }).catch(ignore);
}

export function showConfirmation() {
  confirmStage.hidden = false;
  $("back").focus();
}

export function showPermission(request) {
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

function dismiss() {
  if (!siteStage.hidden) {
    answerSite(false);
    return;
  }
  if (!leaveStage.hidden) {
    answerLeave(false);
    return;
  }
  // Closing the permission dialog answers nothing that is kept.
  if (!permissionStage.hidden) {
    answerPermission("dismiss");
    return;
  }
  // A running save or creation keeps the dialog up until its answer arrives.
  if (isSaving() || isCreating()) return;
  frame("dismiss").catch(ignore);
}

export function startDialogs() {
  $("dismiss").addEventListener("click", dismiss);
  $("cancel").addEventListener("click", dismiss);
  $("back").addEventListener("click", dismiss);
  $("tray").addEventListener("click", () => frame("tray").catch(ignore));
  $("quit").addEventListener("click", () => frame("quit").catch(ignore));
  $("leave-stay").addEventListener("click", () => answerLeave(false));
  $("leave-go").addEventListener("click", () => answerLeave(true));
  $("site-ok").addEventListener("click", () => answerSite(true));
  $("site-cancel").addEventListener("click", () => answerSite(false));
  // Enter is 确定, in the prompt's field and on the check too; a focused
  // button answers for itself.
  siteStage.addEventListener("keydown", (event) => {
    if (event.key !== "Enter" || event.isComposing || event.target instanceof HTMLButtonElement) return;
    event.preventDefault();
    answerSite(true);
  });
  allowButton.addEventListener("click", () => answerPermission("allow"));
  denyButton.addEventListener("click", () => answerPermission("deny"));

  // Escape closes the dialog when it is let go: hiding the overlay while the
  // key is still down leaves its release to a hidden page, and the engine
  // then swallows the next Escape once the dialog is shown again.
  let escapePressed = false;
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") escapePressed = !isRecording();
  });
  document.addEventListener("keyup", (event) => {
    if (event.key !== "Escape" || !escapePressed) return;
    escapePressed = false;
    if (!isRecording()) dismiss();
  });
}

// A short notice in the bar about what the program kept from the site (a
// blocked window, a form it could not send, windows beyond the bound, a link
// of the site handed to the browser), with at most one control. The host
// decides what shows and for how long; the page only draws it. Its texts
// come from the site (a host): shown as text, cut to fit.
import { host, ignore } from "./bridge.js";

const $ = (id) => document.getElementById(id);
const notice = $("bar-notice");
const text = $("bar-notice-text");
const subject = $("bar-notice-subject");
const action = $("bar-notice-action");

// The notice on show: its number and its control's action.
let shown = null;

const textOf = (value) => (typeof value === "string" ? value : "");

export function showBarNotice(value) {
  const given = value !== null && typeof value === "object" && textOf(value.text) !== "" &&
    Number.isSafeInteger(value.id);
  shown = given ? { id: value.id, action: textOf(value.action) } : null;
  notice.hidden = !given;
  text.textContent = given ? value.text : "";
  subject.textContent = given ? textOf(value.subject) : "";
  subject.hidden = subject.textContent === "";
  notice.title = given ? [value.text, textOf(value.subject), textOf(value.detail)].filter(Boolean).join("\n") : "";
  const label = given ? textOf(value.label) : "";
  action.hidden = label === "" || shown.action === "";
  action.textContent = label;
}

export function startBarNotice() {
  action.addEventListener("click", () => {
    if (shown === null || shown.action === "") return;
    const { id, action: name } = shown;
    host.call("bar", { action: name, id }).catch(ignore);
  });
}

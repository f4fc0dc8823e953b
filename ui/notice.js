// The program's own page in place of a view's page: why the page is not
// there (its server cannot be reached, its certificate was refused, …) and
// what can be done. The host makes one for each view that needs it, with
// the page waiting in `window.pendingNotice`, and sends later ones through
// showNotice. Everything in it is the host's text, set as plain text.
import { host, ignore } from "./bridge.js";
import { followTheme, setSiteTheme } from "./theme.js";

const $ = (id) => document.getElementById(id);
const stage = $("notice-stage");
const card = stage.querySelector(".card");
const heading = $("notice-heading");
const paragraphs = $("notice-paragraphs");
const facts = $("notice-facts");
const buttons = $("notice-buttons");
const note = $("notice-note");

const KINDS = ["unreachable", "certificate", "crashed", "hung"];

let shown = null;
let countdownTimer = 0;

const text = (value) => (typeof value === "string" ? value : "");
const list = (value) => (Array.isArray(value) ? value : []);

function press(action) {
  if (!shown || shown.waiting) return;
  host.call("notice", { action }).catch(ignore);
}

// The note's "{seconds}" counts down to the host's next try.
function showNote(page) {
  clearInterval(countdownTimer);
  const template = text(page.note);
  const total = Number.isFinite(page.countdown) ? page.countdown : null;
  if (total === null || !template.includes("{seconds}")) {
    note.textContent = template;
    note.hidden = template === "";
    return;
  }
  const ends = Date.now() + total;
  const tick = () => {
    const seconds = Math.max(0, Math.ceil((ends - Date.now()) / 1000));
    note.textContent = template.replaceAll("{seconds}", String(seconds));
    if (seconds === 0) clearInterval(countdownTimer);
  };
  note.hidden = false;
  tick();
  countdownTimer = setInterval(tick, 1000);
}

function showNotice(page) {
  const request = page && typeof page === "object" ? page : {};
  const hadFocus = stage.contains(document.activeElement);
  shown = { waiting: request.waiting === true, reload: text(request.reload), cancel: text(request.cancel) };
  setSiteTheme(request.theme);
  const kind = KINDS.includes(request.kind) ? request.kind : "unreachable";
  card.dataset.kind = kind;
  heading.textContent = text(request.heading);

  paragraphs.replaceChildren(
    ...list(request.paragraphs).map((line) => {
      const paragraph = document.createElement("p");
      paragraph.textContent = text(line);
      return paragraph;
    }),
  );

  facts.replaceChildren();
  for (const fact of list(request.facts)) {
    if (!fact || typeof fact !== "object") continue;
    const name = document.createElement("dt");
    name.textContent = text(fact.name);
    const value = document.createElement("dd");
    value.textContent = text(fact.value);
    if (fact.code === true) value.className = "code";
    facts.append(name, value);
  }
  facts.hidden = facts.childElementCount === 0;

  buttons.replaceChildren();
  let first = null;
  for (const button of list(request.buttons)) {
    if (!button || typeof button !== "object") continue;
    const element = document.createElement("button");
    element.type = "button";
    element.textContent = text(button.label);
    element.disabled = shown.waiting;
    if (button.primary === true) {
      element.className = "primary";
      first ??= element;
    }
    const action = text(button.action);
    element.addEventListener("click", () => press(action));
    buttons.append(element);
  }
  card.setAttribute("aria-busy", shown.waiting ? "true" : "false");
  showNote(request);
  stage.hidden = false;
  // The stressed choice has the keyboard: Enter takes it, a risky one needs
  // a deliberate click or Tab.
  if (first && (hadFocus || !stage.contains(document.activeElement))) first.focus();
}

export function startNotice() {
  document.documentElement.classList.add("notice");
  followTheme();
  Object.assign(window, { showNotice });
  // A browser's reload keys work on the notice as on the page it stands
  // for; Escape takes the notice's way out, where it has one.
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && !event.isComposing) {
      if (!shown?.cancel) return;
      event.preventDefault();
      press(shown.cancel);
      return;
    }
    const reload =
      event.key === "F5" || ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "r");
    if (!reload) return;
    event.preventDefault();
    if (shown?.reload) press(shown.reload);
  });
  const pending = window.pendingNotice;
  if (pending && typeof pending === "object") showNotice(pending);
}

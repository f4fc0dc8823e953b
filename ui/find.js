// The find bar: the host opens it when Ctrl+F reaches the site view, finds
// in the site as the text changes, and reports the number of matches.
import { host, ignore } from "./bridge.js";

const $ = (id) => document.getElementById(id);
const findBar = $("find");
const findText = $("find-text");
const findCount = $("find-count");
let canOpen = () => false;
// A Ctrl+F that came before there was a site to find in: in the first
// moment after start, the site shows before this page has learnt so.
let openOnceShown = false;
// The find bar a copy of this page had open when its process ended: shown
// again, with its text, once there is a site to find in.
let resumeOnceShown = false;

function find(action) {
  host.call("find", { action, text: findText.value }).catch(ignore);
}

export function openFind() {
  if (!canOpen()) {
    openOnceShown = true;
    return;
  }
  openOnceShown = false;
  findBar.hidden = false;
  findText.focus();
  findText.select();
}

// The host gives a new copy of the bar the find bar the last copy had open.
// It comes back as it was, its count asked for afresh, without taking the
// keyboard from where the user is.
export function resumeFind(text) {
  if (typeof text !== "string") return;
  findText.value = text;
  resumeOnceShown = true;
  openFindIfAsked();
}

function showResumed() {
  resumeOnceShown = false;
  findBar.hidden = false;
  if (findText.value !== "") find("search");
}

// The site shows now: a Ctrl+F that came too early opens the bar, which
// asks the host for the keyboard (the site had it meanwhile).
export function openFindIfAsked() {
  if (resumeOnceShown && canOpen()) showResumed();
  if (!openOnceShown || !canOpen()) return;
  host.call("find", { action: "open", text: "" }).catch(ignore);
  openFind();
}

export function hideFind() {
  openOnceShown = false;
  resumeOnceShown = false;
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

export function showFindMatches(count, more) {
  if (findBar.hidden || findText.value === "" || typeof count !== "number") return;
  findCount.textContent = count === 0 ? "无匹配" : `${count}${more === true ? "+" : ""} 处匹配`;
  findCount.classList.toggle("none", count === 0);
}

function step(action) {
  if (findText.value !== "") find(action);
}

// `whenOpenable` says whether there is a site to find in.
export function startFind({ whenOpenable }) {
  canOpen = whenOpenable;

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
}

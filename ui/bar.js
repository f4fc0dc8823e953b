// The shell window's title bar: the site's icon and title, the drag area,
// the gear and the window buttons.
import { frame, host, ignore } from "./bridge.js";

export const TITLE = "Pelt · 青舟";
const MARK = "mark.svg";
const MAXIMISE_PATH = "M3 3h10v10H3z";
const RESTORE_PATH = "M5 4V2h9v9h-2M2 5h9v9H2z";

const $ = (id) => document.getElementById(id);
const drag = $("drag");
const favicon = $("favicon");
const pageTitle = $("page-title");
const settingsButton = $("settings");
const maxButton = $("max");
const maxShape = $("max-shape");
const connection = $("connection");
const whereHost = $("where-host");
const whereBack = $("where-back");

// The icon pair on show (or being probed), so an older probe cannot
// replace a newer icon.
let lastIcon = "";

function showMaximized(maximized) {
  const label = maximized === true ? "还原" : "最大化";
  maxButton.title = label;
  maxButton.setAttribute("aria-label", label);
  maxShape.setAttribute("d", maximized === true ? RESTORE_PATH : MAXIMISE_PATH);
}

// A frame call whose answer refreshes the maximise button.
export function frameAndShow(action) {
  frame(action).then(showMaximized, ignore);
}

export function showTitle(title) {
  if (title === pageTitle.textContent) return;
  pageTitle.textContent = title;
  drag.title = title;
  drag.setAttribute("aria-label", title);
}

function isProbeable(address) {
  return typeof address === "string" && /^(?:https?:\/\/|data:image\/svg\+xml[;,])/i.test(address);
}

// The program's mark shows until the site's icon, or its fallback, loads.
export function showIcon(icon, fallback) {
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

// The bar of a program without a site: its own name and mark.
export function resetBar() {
  lastIcon = "";
  pageTitle.textContent = TITLE;
  showConnection(null);
  drag.title = "";
  drag.setAttribute("aria-label", TITLE);
  favicon.src = MARK;
}

// What the site's connection is, when it is worth a word: a page on a
// certificate the user chose to trust, or a page of another site than the
// saved one (`away`: its host, its connection in a popup bar's words, and
// the way back to the saved site, `home`). null says nothing. Every text is
// the page's or a host's: shown as text, cut to fit.
export function showConnection(state) {
  const given = state !== null && typeof state === "object";
  const words = given && typeof state.text === "string" ? state.text : "";
  const away = given && state.away === true;
  connection.textContent = words;
  connection.hidden = words === "";
  connection.classList.toggle("away", away);
  connection.classList.toggle("insecure", away && state.secure !== true);
  const host = away && typeof state.host === "string" ? state.host : "";
  whereHost.textContent = host;
  whereHost.title = host;
  whereHost.hidden = !away;
  whereBack.hidden = !away;
  const home = away && typeof state.home === "string" ? state.home : "";
  whereBack.title = home === "" ? "回到网站" : `回到 ${home}`;
}

export function showSettingsButton(shown) {
  settingsButton.hidden = !shown;
}

export function startBar({ openSettings }) {
  for (const action of ["min", "max", "close"]) {
    $(action).addEventListener("click", () => frameAndShow(action));
  }
  drag.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    frameAndShow(event.detail === 2 ? "max" : "drag");
  });
  settingsButton.addEventListener("click", openSettings);
  whereBack.addEventListener("click", () => host.call("bar", { action: "home" }).catch(ignore));
  // A window resized from outside the page may have been maximised or
  // restored.
  window.addEventListener("resize", () => frameAndShow("state"));
}

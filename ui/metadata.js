// The site's title, theme and icon in the bar.
import { host } from "./bridge.js";
import { TITLE, showIcon, showTitle } from "./bar.js";
import { reveal } from "./reveal.js";
import { setSiteTheme } from "./theme.js";

const METADATA_PAUSE_MS = 900;

// The host tells the page when the site's title, theme or icon changed
// (siteMetadataChanged) and the page then asks for them, so a site that
// changes nothing costs nothing. One call at a time, and the next one no
// sooner than METADATA_PAUSE_MS after it: a site that changes them all the
// time costs at most one call per pause. A failed call is asked again
// after the pause. While the page is hidden (window hidden or minimised)
// a change is only noted; the page asks as soon as it shows.
let wanted = false;
let asking = false;
let siteShows = () => false;
const pause = (ms) => new Promise((done) => window.setTimeout(done, ms));

function applyMetadata(answer) {
  const title = typeof answer.title === "string" && answer.title !== "" ? answer.title : TITLE;
  showTitle(title);
  setSiteTheme(answer.theme);
  showIcon(answer.icon, answer.fallback);
}

async function ask() {
  asking = true;
  try {
    while (wanted && siteShows() && !document.hidden) {
      wanted = false;
      try {
        const answer = await host.call("metadata");
        if (answer && typeof answer === "object" && siteShows()) applyMetadata(answer);
      } catch {
        wanted = true;
      }
      reveal();
      await pause(METADATA_PAUSE_MS);
    }
  } finally {
    asking = false;
  }
}

export function wantMetadata() {
  wanted = true;
  if (!asking) ask();
}

// `shows` says whether a site shows beneath the bar: without one nothing is
// asked, and an answer that arrives after it went is dropped.
export function watchMetadata({ shows }) {
  siteShows = shows;
  document.addEventListener("visibilitychange", () => {
    if (!document.hidden && wanted && !asking) ask();
  });
}

// Pelt app badge relay: runs in the metadata watch's world in the site
// view's top frame and hands the badge the page set (badge.js) to the host.
// A page that sets its badge all the time is relayed like a title that
// changes all the time: the first change after a quiet spell at once, then
// at most one every RELAY_PAUSE_MS, the last one always, and never the same
// value twice in a row.
//
//   (badge) => void     badge(value) takes a whole number or "flag"
((badge) => {
  "use strict";

  if (window.opener !== null) return;

  const RELAY_PAUSE_MS = 500; // the watch's pause between two looks
  const LARGEST = 9007199254740991;

  let wanted; // what the page set last; undefined until it sets one
  let sent;
  let queued = false;
  let lastSent = -Infinity;

  const relay = () => {
    queued = false;
    if (wanted === sent) return;
    sent = wanted;
    lastSent = performance.now();
    badge(sent);
  };

  const soon = () => {
    if (queued) return;
    queued = true;
    setTimeout(relay, Math.max(0, lastSent + RELAY_PAUSE_MS - performance.now()));
  };

  const valid = (value) =>
    value === "flag" || (Number.isInteger(value) && value >= 0 && value <= LARGEST);

  document.addEventListener("pelt-app-badge", (event) => {
    const value = event.detail;
    if (!valid(value)) return;
    wanted = value;
    soon();
  });

  // A page back from the back-forward cache is the window's page again: the
  // host forgot its badge when it left, so it goes out anew.
  window.addEventListener("pageshow", (event) => {
    if (!event.persisted || wanted === undefined) return;
    sent = undefined;
    soon();
  });
})

// Pelt metadata watch: runs in a script world of the program's own in the
// site view's top frame, so the page's scripts can neither see it nor reach
// its channel. It looks at the page with the site probe whenever something
// the probe reads may have changed (the root element's attributes, anything
// in the document's head, the document element itself) and posts the
// probe's answer only when it differs from the last one it posted.
// Nothing runs on a timer of its own: a page that changes nothing costs
// nothing, shown, hidden or minimised; one that changes all the time is
// looked at no more than every LOOK_PAUSE_MS.
//
//   (probe, post) => void     probe() gives { title, theme, icon, fallback }
((probe, post) => {
  "use strict";

  // A page the site opens in a popup window of the program's (a sign-in
  // window) runs the site view's scripts too: the engine gives a window
  // the scripts of the view that opened it. Only the site's own page,
  // which nothing opened, speaks for the site.
  if (window.opener !== null) return;

  const LOOK_PAUSE_MS = 500;

  let last = "";
  let queued = false;
  let lastLook = -Infinity;

  const look = () => {
    queued = false;
    lastLook = performance.now();
    let answer;
    try {
      answer = probe();
    } catch {
      return;
    }
    if (answer === null || typeof answer !== "object") return;
    const key = JSON.stringify([answer.title, answer.theme, answer.icon, answer.fallback]);
    if (key === last) return;
    last = key;
    post(answer);
  };

  // Mutations come in bursts while a page is parsed or rebuilt: one look
  // per burst, once the burst's task is over. While the page loads, each
  // burst is looked at at once, so its title reaches the window as soon as
  // it is parsed. Once loaded, a page that changes all the time (a ticking
  // title) is looked at no more than once per pause: the first change after
  // a quiet spell is seen at once, the last of a run after the pause.
  const soon = () => {
    if (queued) return;
    queued = true;
    const loaded = document.readyState === "complete";
    setTimeout(look, loaded ? Math.max(0, lastLook + LOOK_PAUSE_MS - performance.now()) : 0);
  };

  // What is watched now; undefined until the first follow().
  let root;
  let head;
  const observer = new MutationObserver(() => {
    follow();
    soon();
  });

  // Watches what the probe reads; called again when the document element or
  // the head appear or are replaced.
  const follow = () => {
    const nextRoot = document.documentElement;
    const nextHead = document.head;
    if (nextRoot === root && nextHead === head) return;
    root = nextRoot;
    head = nextHead;
    observer.disconnect();
    observer.observe(document, { childList: true });
    if (root && head) {
      observer.observe(root, { attributes: true, childList: true });
      observer.observe(head, { subtree: true, childList: true, attributes: true, characterData: true });
    } else if (root) {
      // No head (an SVG or other XML document): the title may be anywhere.
      observer.observe(root, { subtree: true, childList: true, attributes: true, characterData: true });
    }
  };

  follow();
  soon();
  document.addEventListener("DOMContentLoaded", soon);
  window.addEventListener("load", soon);
  // A page brought back from the back-forward cache is the window's page
  // again, though nothing in it changed: the host still holds the page it
  // left, so the answer goes out anew.
  window.addEventListener("pageshow", (event) => {
    if (event.persisted) last = "";
    soon();
  });
})

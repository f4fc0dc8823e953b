// Pelt link script: runs at document start in every frame of the site view.
//
// Every ordinary click on an http(s) link is turned into window.open(address,
// "_blank", "noopener"); the host answers that new-window request by handing
// the address to the default browser. Downloads, other schemes, in-page
// anchors and clicks the page already cancelled keep their normal course.
//
// Where the user lets the site's own links stay in the window, a plain left
// click on a link to the document's own site is left to the page: its own
// handlers route it (History API apps) or the view follows it; one that
// would open a new window (target _blank) loads in the window's top page. Which hosts
// are the site comes from the host, which knows the public suffix list; the
// document asks once as it starts, and until the answer is in every link
// leaves as before.
//
// We run before any page script, so everything the handler relies on is taken
// from the pristine built-ins now: the page may later replace window.open, the
// URL constructor or prototype methods, and the handler must not notice. The
// wrapper keeps every name local, so the page sees no globals of ours.
(() => {
  "use strict";

  const win = window;
  const doc = document;
  const guard = Symbol.for("app.ferrow.desktop/link-script");
  // A second injection into the same document would only add a listener that
  // never runs (the first one stops propagation), but stay tidy regardless.
  if (Object.prototype.hasOwnProperty.call(doc, guard)) {
    return;
  }
  Object.defineProperty(doc, guard, { value: true });

  const apply = Reflect.apply;
  const getter = (proto, name) => Object.getOwnPropertyDescriptor(proto, name).get;

  const open = win.open;
  const location = win.location;  // Location members are unforgeable own properties.
  const addEventListener = EventTarget.prototype.addEventListener;
  const eventType = getter(Event.prototype, "type");
  const defaultPrevented = getter(Event.prototype, "defaultPrevented");
  const composedPath = Event.prototype.composedPath;
  const preventDefault = Event.prototype.preventDefault;
  const stopImmediatePropagation = Event.prototype.stopImmediatePropagation;
  const mouseButton = getter(MouseEvent.prototype, "button");
  const ctrlKey = getter(MouseEvent.prototype, "ctrlKey");
  const metaKey = getter(MouseEvent.prototype, "metaKey");
  const shiftKey = getter(MouseEvent.prototype, "shiftKey");
  const nodeType = getter(Node.prototype, "nodeType");
  const baseURI = getter(Node.prototype, "baseURI");
  const matches = Element.prototype.matches;
  const getAttribute = Element.prototype.getAttribute;
  const hasAttribute = Element.prototype.hasAttribute;
  const URLCtor = URL;
  const urlHref = getter(URL.prototype, "href");
  const urlProtocol = getter(URL.prototype, "protocol");
  const urlOrigin = getter(URL.prototype, "origin");
  const urlPathname = getter(URL.prototype, "pathname");
  const urlSearch = getter(URL.prototype, "search");
  const includes = String.prototype.includes;
  const endsWith = String.prototype.endsWith;
  const parseJSON = JSON.parse;
  const then = Promise.prototype.then;
  const urlHostname = getter(URL.prototype, "hostname");
  const altKey = getter(MouseEvent.prototype, "altKey");

  // { scheme, domain, exact } while the site's links stay in the window.
  let siteRule = null;
  try {
    const handler = win.webkit.messageHandlers.peltLinks;
    const asked = apply(handler.postMessage, handler, [location.href]);
    apply(then, asked, [
      (answer) => {
        const rule = parseJSON(answer);
        if (rule !== null && typeof rule === "object" && typeof rule.domain === "string" &&
            rule.domain !== "" && typeof rule.scheme === "string") {
          siteRule = { scheme: rule.scheme, domain: rule.domain, exact: rule.exact === true };
        }
      },
      () => {},
    ]);
  } catch {
    // No channel: a view where every link leaves.
  }

  const LINK_SELECTOR = "a[href],area[href]";
  const ELEMENT_NODE = 1;

  // The composed path also holds the document, shadow roots and the window;
  // only elements can be links.
  const isElement = (node) => {
    try {
      return apply(nodeType, node, []) === ELEMENT_NODE;
    } catch {
      return false;  // the window is not a Node
    }
  };

  const findLink = (event) => {
    const path = apply(composedPath, event, []);
    for (let i = 0; i < path.length; i += 1) {
      const node = path[i];
      if (isElement(node) && apply(matches, node, [LINK_SELECTOR])) {
        return node;
      }
    }
    return null;
  };

  const resolve = (link) => {
    try {
      return new URLCtor(apply(getAttribute, link, ["href"]), apply(baseURI, link, []));
    } catch {
      return null;
    }
  };

  const isInPageAnchor = (event, link, url) => {
    if (apply(mouseButton, event, []) !== 0) {
      return false;
    }
    if (apply(ctrlKey, event, []) || apply(metaKey, event, []) || apply(shiftKey, event, [])) {
      return false;
    }
    const target = apply(getAttribute, link, ["target"]);
    if (target !== null && target !== "_self") {
      return false;
    }
    if (!apply(includes, apply(urlHref, url, []), ["#"])) {
      return false;
    }
    let here;
    try {
      here = new URLCtor(location.href);
    } catch {
      return false;
    }
    return (
      apply(urlOrigin, url, []) === apply(urlOrigin, here, []) &&
      apply(urlPathname, url, []) === apply(urlPathname, here, []) &&
      apply(urlSearch, url, []) === apply(urlSearch, here, [])
    );
  };

  // A plain left click on a link to the same site (scheme and registrable
  // domain; ports do not count) that would load in this document
  // (`inWindow`) or in a new window without opener (target _blank).
  const onSite = (event, link, url, inWindow) => {
    const rule = siteRule;
    if (rule === null || apply(eventType, event, []) !== "click" ||
        apply(mouseButton, event, []) !== 0) {
      return false;
    }
    if (apply(ctrlKey, event, []) || apply(metaKey, event, []) || apply(shiftKey, event, []) ||
        apply(altKey, event, [])) {
      return false;
    }
    const target = apply(getAttribute, link, ["target"]);
    const here = target === null || target === "" || target === "_self";
    if (inWindow ? !here : target !== "_blank") {
      return false;
    }
    if (apply(urlProtocol, url, []) !== rule.scheme) {
      return false;
    }
    const host = apply(urlHostname, url, []);
    return host === rule.domain ||
      (!rule.exact && apply(endsWith, host, ["." + rule.domain]));
  };

  function openLink(event) {
    if (apply(defaultPrevented, event, []) || !event.isTrusted) {
      return;
    }
    const button = apply(mouseButton, event, []);
    const type = apply(eventType, event, []);
    if ((type === "click" && button !== 0) || (type === "auxclick" && button !== 1)) {
      return;
    }
    const link = findLink(event);
    if (link === null || apply(hasAttribute, link, ["download"])) {
      return;
    }
    const url = resolve(link);
    if (url === null) {
      return;
    }
    const protocol = apply(urlProtocol, url, []);
    if (protocol !== "http:" && protocol !== "https:") {
      return;
    }
    if (isInPageAnchor(event, link, url) || onSite(event, link, url, true)) {
      return;
    }
    apply(preventDefault, event, []);
    apply(stopImmediatePropagation, event, []);
    // A new window of the site's own loads in the site's window instead.
    if (onSite(event, link, url, false)) {
      apply(open, win, [apply(urlHref, url, []), "_top"]);
      return;
    }
    apply(open, win, [apply(urlHref, url, []), "_blank", "noopener"]);
  }

  apply(addEventListener, win, ["click", openLink, true]);
  apply(addEventListener, win, ["auxclick", openLink, true]);
})();

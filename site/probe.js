// Pelt site probe: evaluated once in the site view, it yields a function
// that reads the page's title, light/dark theme, SVG icon and root icon
// address for the title bar:
//   () => { title, theme, icon, fallback }
// Its tables and helpers are built once; each look only reads the page.
//
// The page has run long before we do and may have replaced built-ins, so the
// probe never lets an exception escape and works on strings by indexing them
// instead of calling String.prototype methods. DOM values are checked to be
// strings before use; anything odd counts as absent.
(() => {
  "use strict";

  const TITLE_LIMIT = 512;
  const ICON_LIMIT = 8192;
  const HTML_NAMESPACE = "http://www.w3.org/1999/xhtml";

  const UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const LOWER = "abcdefghijklmnopqrstuvwxyz";
  const lowerOf = { __proto__: null };
  for (let i = 0; i < 26; i += 1) {
    lowerOf[UPPER[i]] = LOWER[i];
  }
  // What String.prototype.trim removes.
  const TRIMMED = "\t\n\v\f\r \u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006" +
    "\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeff";
  const isTrimmed = { __proto__: null };
  for (let i = 0; i < TRIMMED.length; i += 1) {
    isTrimmed[TRIMMED[i]] = true;
  }
  // How HTML separates the words of rel and class.
  const ASCII_SPACE = { __proto__: null, "\t": true, "\n": true, "\f": true, "\r": true, " ": true };

  const isString = (value) => typeof value === "string";
  const lower = (c) => lowerOf[c] || c;
  const isLetter = (c) => lowerOf[c] !== undefined || (c >= "a" && c <= "z");

  const slice = (text, start, end) => {
    let out = "";
    for (let i = start; i < end; i += 1) {
      out += text[i];
    }
    return out;
  };

  // Trims like String.prototype.trim, then keeps at most `limit` code units.
  const trimAndCut = (text, limit) => {
    let start = 0;
    let end = text.length;
    while (start < end && isTrimmed[text[start]]) {
      start += 1;
    }
    while (end > start && isTrimmed[text[end - 1]]) {
      end -= 1;
    }
    return slice(text, start, end - start > limit ? start + limit : end);
  };

  const cut = (text, limit) => (text.length > limit ? slice(text, 0, limit) : text);

  // Case-insensitive (ASCII) comparison of text[at...] with a lower-case word.
  const startsWithAt = (text, at, word) => {
    if (at + word.length > text.length) {
      return false;
    }
    for (let i = 0; i < word.length; i += 1) {
      if (lower(text[at + i]) !== word[i]) {
        return false;
      }
    }
    return true;
  };

  // Calls visit(word) for each word separated by ASCII white space, as HTML
  // splits rel and class, until visit returns true; returns whether it did.
  const someWord = (text, visit) => {
    let word = "";
    for (let i = 0; i <= text.length; i += 1) {
      const c = text[i];
      if (c === undefined || ASCII_SPACE[c]) {
        if (word !== "" && visit(word)) {
          return true;
        }
        word = "";
      } else {
        word += c;
      }
    }
    return false;
  };

  const attribute = (element, name) => {
    try {
      const value = element.getAttribute(name);
      return isString(value) ? value : "";
    } catch {
      return "";
    }
  };

  const resolve = (raw, base) => {
    try {
      const href = new URL(raw, base).href;
      return isString(href) ? href : null;
    } catch {
      return null;
    }
  };

  // The root element's theme hints, most specific first, empty ones dropped,
  // joined by single spaces.
  const themeText = (root) => {
    let text = "";
    const add = (value) => {
      if (value !== "") {
        text = text === "" ? value : text + " " + value;
      }
      return false;
    };
    add(attribute(root, "data-theme"));
    add(attribute(root, "data-color-scheme"));
    add(attribute(root, "theme"));
    add(attribute(root, "color-scheme"));
    someWord(attribute(root, "class"), add);
    try {
      const attributes = root.attributes;
      const count = attributes.length;
      for (let i = 0; i < count; i += 1) {
        const value = attributes[i].value;
        add(isString(value) ? value : "");
      }
    } catch {
      // An element without an attribute list still has its named hints.
    }
    return text;
  };

  const THEME_WORDS = ["dark", "light"];

  // The first "dark" or "light" (any case) with no letter A-Z/a-z on either side.
  const findThemeWord = (text) => {
    for (let i = 0; i < text.length; i += 1) {
      if (i > 0 && isLetter(text[i - 1])) {
        continue;
      }
      for (let w = 0; w < THEME_WORDS.length; w += 1) {
        const word = THEME_WORDS[w];
        if (startsWithAt(text, i, word) && !isLetter(text[i + word.length])) {
          return word;
        }
      }
    }
    return "";
  };

  const theme = () => {
    try {
      const root = document.documentElement;
      return root ? findThemeWord(themeText(root)) : "";
    } catch {
      return "";
    }
  };

  const hasIconWord = (rel) =>
    someWord(rel, (word) => word.length === 4 && startsWithAt(word, 0, "icon"));

  // ".svg" (any case) at the end, or right before a "?" or "#".
  const looksLikeSvg = (href) => {
    for (let i = 0; i + 4 <= href.length; i += 1) {
      if (startsWithAt(href, i, ".svg")) {
        const next = href[i + 4];
        if (next === undefined || next === "?" || next === "#") {
          return true;
        }
      }
    }
    return false;
  };

  const icon = () => {
    try {
      const links = document.getElementsByTagNameNS(HTML_NAMESPACE, "link");
      const count = links.length;
      for (let i = 0; i < count; i += 1) {
        const link = links[i];
        if (!hasIconWord(attribute(link, "rel"))) {
          continue;
        }
        let raw;
        try {
          raw = link.getAttribute("href");
        } catch {
          continue;
        }
        if (!isString(raw)) {
          continue;
        }
        const href = resolve(raw, link.baseURI);
        if (href !== null && (attribute(link, "type") === "image/svg+xml" || looksLikeSvg(href))) {
          return cut(href, ICON_LIMIT);
        }
      }
    } catch {
      // No usable link list: no icon.
    }
    return "";
  };

  const hostname = () => {
    try {
      const name = location.hostname;
      return isString(name) ? name : "";
    } catch {
      return "";
    }
  };

  const title = () => {
    let text = "";
    try {
      const raw = document.title;
      text = isString(raw) ? trimAndCut(raw, TITLE_LIMIT) : "";
    } catch {
      text = "";
    }
    return text !== "" ? text : cut(hostname(), TITLE_LIMIT);
  };

  // A page that replaced URL still gets its root icon address: for http(s)
  // pages without user info, resolving "/favicon.svg" gives origin + path.
  const fallback = () => {
    const resolved = resolve("/favicon.svg", location.href);
    if (resolved !== null) {
      return resolved;
    }
    try {
      const origin = location.origin;
      return isString(origin) && origin !== "null" ? origin + "/favicon.svg" : "";
    } catch {
      return "";
    }
  };

  // A plain object literal: the engine serialises it in this member order.
  return () => ({ title: title(), theme: theme(), icon: icon(), fallback: fallback() });
})()

// The host injects `window.__pelt` before any page script runs: the label of
// the web view that shows this page and `invoke`, which calls a host command
// and settles with its JSON result or its error text. Everything a page asks
// of the host goes through `host`.
const bridge = window.__pelt;
const usable = bridge && typeof bridge.invoke === "function";

export const host = {
  label: bridge && typeof bridge.label === "string" ? bridge.label : "shell",
  call(name, args = {}) {
    if (!usable) return Promise.reject("无法连接青舟主程序");
    try {
      return Promise.resolve(bridge.invoke(name, args));
    } catch (error) {
      return Promise.reject(error);
    }
  },
};

export const ignore = () => {};

// Asks the host to act on the shell window. Every call carries the page's
// theme, which the window's frame follows; the answer says whether the window
// is maximised.
export function frame(action) {
  return host.call("frame", { action, theme: document.documentElement.dataset.theme });
}

export function errorText(error) {
  if (typeof error === "string") return error;
  if (error && typeof error.message === "string") return error.message;
  return String(error);
}

export const DEFAULT_RECORD = Object.freeze({ url: "", shortcut: "Ctrl+Alt+G", keys: Object.freeze([17, 18, 71]) });

const wholeNumber = (value) => (Number.isSafeInteger(value) && value > 0 ? value : 0);

// Records come from the host; a missing field reads as empty rather than
// breaking the page.
export function asRecord(value) {
  const record = value && typeof value === "object" ? value : {};
  return {
    url: typeof record.url === "string" ? record.url : "",
    shortcut: typeof record.shortcut === "string" ? record.shortcut : "",
    keys: Array.isArray(record.keys) ? [...record.keys] : [],
    keep_site_links: record.keep_site_links === true,
    proxy: typeof record.proxy === "string" ? record.proxy : "",
    // null: never chosen, the locale's languages are checked.
    spell_languages: Array.isArray(record.spell_languages)
      ? record.spell_languages.filter((tag) => typeof tag === "string")
      : null,
    block_ads: record.block_ads === true,
    sleep_when_hidden: wholeNumber(record.sleep_when_hidden),
    memory_limit_mb: wholeNumber(record.memory_limit_mb),
  };
}

// The page's theme: the site's (or the host's) word when it gives one, the
// system's colour scheme otherwise.
const root = document.documentElement;
const darkScheme = window.matchMedia("(prefers-color-scheme: dark)");
let siteTheme = "";
let changed = () => {};

function apply() {
  const before = root.dataset.theme;
  root.dataset.theme = siteTheme || (darkScheme.matches ? "dark" : "light");
  if (before && before !== root.dataset.theme) changed();
}

// Sets the theme and follows the system's scheme from now on; `onChange`
// hears of every later change.
export function followTheme(onChange = () => {}) {
  changed = onChange;
  apply();
  darkScheme.addEventListener("change", apply);
}

// "dark" or "light" is imposed; anything else gives the choice back to the
// system.
export function setSiteTheme(word) {
  siteTheme = word === "dark" || word === "light" ? word : "";
  apply();
}

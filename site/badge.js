// Pelt app badge: runs at document start in the top frame of the site
// view's pages, in the page's own world, and gives them
// navigator.setAppBadge() and navigator.clearAppBadge(), which the engine
// has none of. A value goes to the program's relay (badge_relay.js, in a
// world of the program's own) as a "pelt-app-badge" event on the document:
// only script of the top document's origin can reach that document, and the
// host checks that origin again. The page may see the events; they carry
// nothing it did not set itself.
(() => {
  "use strict";

  // A window the site opened (a sign-in window) speaks for nobody; the
  // relay does not listen there either. The API is for secure contexts.
  if (window.opener !== null || !window.isSecureContext) return;

  // Taken now, before the page's scripts can replace them.
  const dispatch = EventTarget.prototype.dispatchEvent;
  const CustomEventOf = CustomEvent;
  const doc = document;
  const isNaNOf = Number.isNaN;
  const trunc = Math.trunc;
  const resolved = () => Promise.resolve(undefined);
  const LARGEST = 9007199254740991; // 2^53 - 1

  const send = (detail) => {
    dispatch.call(doc, new CustomEventOf("pelt-app-badge", { detail }));
  };

  // [EnforceRange] unsigned long long, as the page's own engine converts
  // it: the number the value converts to (a Symbol or BigInt cannot), which
  // must be finite; its whole part, which must lie in 0 … 2^53 - 1.
  const enforceRange = (value) => {
    const number = +value; // ToNumber: a TypeError for a Symbol or a BigInt
    if (isNaNOf(number) || number === Infinity || number === -Infinity)
      throw new TypeError("setAppBadge: the value is not a finite number");
    const whole = trunc(number) + 0; // -0 becomes 0
    if (whole < 0 || whole > LARGEST)
      throw new TypeError("setAppBadge: the value is out of range");
    return whole;
  };

  // Like the engine's own methods: on the prototype, with their names and
  // lengths, and rejected (not thrown) on bad input.
  const methods = {
    setAppBadge(contents) {
      let detail = "flag";
      if (contents !== undefined) {
        try {
          detail = enforceRange(contents);
        } catch (error) {
          return Promise.reject(error);
        }
      }
      send(detail);
      return resolved();
    },
    clearAppBadge() {
      send(0);
      return resolved();
    },
  };
  for (const name of ["setAppBadge", "clearAppBadge"]) {
    Object.defineProperty(Navigator.prototype, name, {
      value: methods[name],
      writable: true,
      enumerable: true,
      configurable: true,
    });
  }
})();

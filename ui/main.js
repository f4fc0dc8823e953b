// The same document serves several web views, told apart by the label the
// host gives each: the shell window's bar, the overlay's dialogs and the
// notices that stand in for a view's page ("notice-" and the view's
// label). Each page starts only what it uses.
//
// Both pages' modules are imported here, not on demand, so that a page
// starts as soon as the document is parsed, as a deferred script does.
// Loading its modules only then would add fetches during which the
// overlay's see-through window could paint the bar and an opaque
// background.
import { host } from "./bridge.js";
import { startNotice } from "./notice.js";
import { startOverlay } from "./overlay.js";
import { startShell } from "./shell.js";

// Shown in the same task as the page starts, so nothing paints in between;
// first, since a hidden page's fields cannot take the focus.
document.documentElement.classList.add("started");
if (host.label === "overlay") startOverlay();
else if (host.label.startsWith("notice-")) startNotice();
else startShell();

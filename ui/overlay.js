// The overlay page: a transparent page over the shell window for one dialog
// at a time, the settings, the close confirmation or a permission request.
// The host creates it for each dialog, with the request waiting in
// `window.pendingOverlay`, and later ones arrive through presentOverlay.
import { DEFAULT_RECORD, asRecord, errorText, host } from "./bridge.js";
import {
  hideDialogs,
  showConfirmation,
  showLeaveQuestion,
  showPermission,
  showSiteDialog,
  startDialogs,
} from "./dialogs.js";
import { hideForm, showForm, startForgetPermissions, startForm, startUserFolder } from "./form.js";
import { hideNewApp, startNewApp } from "./new-app.js";
import { followTheme, setSiteTheme } from "./theme.js";

// Only the latest presentation's configuration answer is shown.
let presentation = 0;
// Once a configuration has arrived the form is the settings dialog; before,
// an error shows in the first-run form.
let configured = false;
let saved = DEFAULT_RECORD;

function presentOverlay(options) {
  const number = ++presentation;
  const request = options && typeof options === "object" ? options : {};
  setSiteTheme(request.theme);
  hideForm();
  hideNewApp();
  hideDialogs();
  if (request.kind === "confirm") {
    showConfirmation();
    return;
  }
  if (request.kind === "leave") {
    showLeaveQuestion();
    return;
  }
  if (request.kind === "site") {
    showSiteDialog(request.request);
    return;
  }
  if (request.kind === "permission") {
    showPermission(request.request);
    return;
  }
  host.call("configuration").then(
    (record) => {
      if (number !== presentation) return;
      saved = asRecord(record);
      configured = true;
      showForm(saved, { dialog: true });
    },
    (error) => {
      if (number !== presentation) return;
      showForm(saved, { dialog: configured, error: errorText(error) });
    },
  );
}

export function startOverlay() {
  // After a save the host closes the dialog and updates the shell page.
  startForm({ onSaved: () => {} });
  startForgetPermissions();
  startUserFolder();
  startNewApp();
  startDialogs();

  Object.assign(window, { presentOverlay });

  document.documentElement.classList.add("overlay");
  followTheme();

  const pending = window.pendingOverlay;
  if (pending && typeof pending === "object") presentOverlay(pending);
}

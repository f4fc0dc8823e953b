// The settings dialog's "添加网站为新应用…": a name and an address (the
// first-run form's rules, checked by the host) make a further app, which
// the host starts on its own; this dialog then closes.
import { errorText, frame, host, ignore } from "./bridge.js";

const $ = (id) => document.getElementById(id);
const settingsStage = $("stage");
const stage = $("new-app-stage");
const form = $("new-app-form");
const nameField = $("new-app-name");
const urlField = $("new-app-url");
const status = $("new-app-status");
const submitButton = $("new-app-submit");

// A creation runs from the press of the submit button until the host answers.
export function isCreating() {
  return submitButton.disabled;
}

export function hideNewApp() {
  stage.hidden = true;
}

function showNewApp() {
  settingsStage.hidden = true;
  nameField.value = "";
  urlField.value = "";
  status.textContent = "";
  stage.hidden = false;
  nameField.focus();
}

function backToSettings() {
  if (isCreating()) return;
  stage.hidden = true;
  settingsStage.hidden = false;
  $("open-new-app").focus();
}

export function startNewApp() {
  $("open-new-app").addEventListener("click", showNewApp);
  $("new-app-cancel").addEventListener("click", backToSettings);
  // Runs only after the browser's own checks of both fields have passed.
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (isCreating()) return;
    submitButton.disabled = true;
    try {
      const made = await host.call("new_app", { name: nameField.value.trim(), url: urlField.value.trim() });
      const name = made && typeof made.name === "string" ? made.name : nameField.value.trim();
      status.textContent = `已创建「${name}」，正在打开…`;
      frame("dismiss").catch(ignore);
    } catch (error) {
      status.textContent = errorText(error);
    } finally {
      submitButton.disabled = false;
    }
  });
}

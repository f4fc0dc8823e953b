// The shell page: the title bar over the site, and the first-run form while
// there is no site yet.
import { DEFAULT_RECORD, asRecord, errorText, frame, host, ignore } from "./bridge.js";
import { frameAndShow, resetBar, showConnection, showSettingsButton, startBar } from "./bar.js";
import { showBarNotice, startBarNotice } from "./bar_notice.js";
import { hideFind, openFind, openFindIfAsked, resumeFind, showFindMatches, startFind } from "./find.js";
import { focusAddress, hideForm, showForm, startForm } from "./form.js";
import { wantMetadata, watchMetadata } from "./metadata.js";
import { reveal } from "./reveal.js";
import { followTheme, setSiteTheme } from "./theme.js";

// Whether the site shows beneath the bar.
let connected = false;
let saved = DEFAULT_RECORD;

function showFirstRun(error = "") {
  showSettingsButton(false);
  showForm(saved, { dialog: connected, error });
  reveal();
}

function showWebsite() {
  connected = true;
  hideForm();
  showSettingsButton(true);
  wantMetadata();
  openFindIfAsked();
}

// Functions the host calls

function applySaved(record) {
  saved = asRecord(record);
  if (saved.url !== "") {
    showWebsite();
    return;
  }
  connected = false;
  hideFind();
  setSiteTheme("");
  resetBar();
  showBarNotice(null);
  showFirstRun();
}

function openSettings() {
  if (connected) frame("settings").catch(ignore);
  else focusAddress();
}

function requestClose() {
  frame("confirm").catch(ignore);
}

async function initialise() {
  try {
    saved = asRecord(await host.call("configuration"));
    if (saved.url !== "") {
      await host.call("enter_site");
      showWebsite();
    } else {
      showFirstRun();
    }
  } catch (error) {
    showFirstRun(errorText(error));
  }
}

export function startShell() {
  startBar({ openSettings });
  startBarNotice();
  startFind({ whenOpenable: () => connected });
  startForm({ onSaved: applySaved });
  watchMetadata({ shows: () => connected });

  Object.assign(window, {
    applySaved,
    openSettings,
    requestClose,
    openFind,
    resumeFind,
    showFindMatches,
    showConnection,
    showBarNotice,
    siteMetadataChanged: wantMetadata,
  });
  // What the host said before the page had started.
  if (window.pendingConnection !== undefined) showConnection(window.pendingConnection);
  if (window.pendingBarNotice !== undefined) showBarNotice(window.pendingBarNotice);

  // The window's frame follows the bar's theme.
  followTheme(() => frameAndShow("state"));
  initialise();
}

// The shortcut recorder: idle, or recording after a click; the first key of
// the chord to be let go ends the recording with the chord as the new
// shortcut, a second click or the loss of the focus ends it with none.
const KEY_NAMES = new Map([
  ["Control", "Ctrl"],
  ["Meta", "Win"],
  [" ", "Space"],
  ["+", "Plus"],
]);

const recorder = document.getElementById("keys");
let recording = false;
const chord = new Map();
// The working copy, shown as key caps and sent with the form.
let shortcut;
let keys;

function render() {
  const caps = (shortcut ?? "")
    .split("+")
    .filter((part) => part !== "")
    .map((part) => {
      const cap = document.createElement("kbd");
      cap.textContent = part;
      return cap;
    });
  recorder.replaceChildren(...caps);
  recorder.setAttribute("aria-pressed", String(recording));
}

function startRecording() {
  recording = true;
  chord.clear();
  recorder.setAttribute("aria-pressed", "true");
  recorder.textContent = "按下组合键，松开完成…";
}

function stopRecording() {
  recording = false;
  chord.clear();
  render();
}

function keyLabel(event) {
  if (KEY_NAMES.has(event.key)) return KEY_NAMES.get(event.key);
  if (event.code.startsWith("Numpad")) return event.code;
  return [...event.key].length === 1 ? event.key.toUpperCase() : event.key;
}

function suppress(event) {
  event.preventDefault();
  event.stopPropagation();
}

export function isRecording() {
  return recording;
}

// Ends any recording and shows the record's shortcut.
export function resetShortcut(record) {
  shortcut = record.shortcut;
  keys = [...record.keys];
  stopRecording();
}

export function recordedShortcut() {
  return { shortcut, keys: [...keys] };
}

// `onRecorded` hears of each chord recorded.
export function startRecorder({ onRecorded }) {
  recorder.addEventListener("click", () => {
    if (recording) stopRecording();
    else startRecording();
  });

  recorder.addEventListener("blur", () => {
    if (recording) stopRecording();
  });

  recorder.addEventListener("keydown", (event) => {
    if (!recording) return;
    suppress(event);
    if (event.keyCode === 229 || event.keyCode === 0) return;
    chord.set(event.keyCode, keyLabel(event));
  });

  recorder.addEventListener("keyup", (event) => {
    if (!recording || !chord.has(event.keyCode)) return;
    suppress(event);
    keys = [...chord.keys()];
    shortcut = [...chord.values()].join("+");
    onRecorded();
    stopRecording();
  });
}

// Until the bar has painted with its contents, the host draws a picture of
// it in the page's place; once painted (two frames on, so the frame with the
// contents is on screen), the picture goes. The shell page says so once.
import { host, ignore } from "./bridge.js";

let painted = false;

export function reveal() {
  if (painted) return;
  painted = true;
  requestAnimationFrame(() => requestAnimationFrame(() => host.call("painted").catch(ignore)));
}

// The shell's dialogs over a running site, seen from outside: the bar's
// buttons that open them, the overlay window they are drawn in and its dim
// layer over the site.
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  activeWindow, artifacts, countDark, geometry, near, pixel, waitFor, waitForShot, windowsNamed, wmState, xdotool,
} from './desktop.mjs';
import { BAR, CLIENT_WIDTH, OVERLAY_TITLE } from './running-site.mjs';

// Buttons of the bar, from its right end (44 px each).
export const BUTTON = { close: 22, max: 66, min: 110, settings: 154 };
// Buttons of the close confirmation, from the centre of the overlay.
export const CONFIRM = { cancel: [-78, 68], quit: [17, 68], tray: [131, 68] };
// The settings form's 取消, from the centre of the overlay.
export const SETTINGS_CANCEL = [44, 183];
// White under the dim layer, rgba(18, 25, 22, 0.38): the dialog is drawn.
export const DIMMED_WHITE = [165, 168, 166];

export function overlay(app) {
  return windowsNamed(OVERLAY_TITLE, app.run.pid)[0] ?? null;
}

// GTK's border around the client area, the same on every side: measured at
// the first click, while the window still has its first width.
let border = null;

// The stand-in's title runs from 42 px to 103 px into the bar; a few pixels
// more keep its edge out.
const STAND_IN_TITLE_END = 112;

// Until the bar's page has painted, a drawn stand-in in the same look shows
// in its place and takes neither clicks nor keys. With a fresh profile the
// stand-in has the program's own title, "Pelt · 青舟", in the light theme;
// the page has the site's title, and the site's theme once it has one. That
// page loads only after the site's first page, a second or so after the
// site's title reaches the window. A site's title wider than the stand-in's,
// or a dark bar, shows the page: dark pixels in the bar past where the
// stand-in's text ends. Called once the site's title is in the window,
// before the first click or key for the bar.
export function waitForBarPage(app) {
  return waitForShot('the bar\'s page, with the site\'s title', join(artifacts, 'bar-page.png'), (shot) => {
    const { x, y } = app.client();
    return countDark(shot, { x: x + STAND_IN_TITLE_END, y: y + 8, width: 80, height: 24 }) > 20;
  });
}

// For a site whose title ends about where the stand-in's does, in the light
// theme: nothing outside tells the two apart then (the stand-in draws the
// same buttons, by design), so a pause instead.
export function barPageSettles() {
  return sleep(1000);
}

export function clickBar(app, button) {
  const g = geometry(app.id);
  border ??= (g.width - CLIENT_WIDTH) / 2;
  const side = /MAXIMIZED/.test(wmState(app.id)) ? 0 : border;
  const width = g.width - 2 * side;
  xdotool('mousemove', '--sync', String(g.x + side + width - BUTTON[button]), String(g.y + side + 20));
  xdotool('click', '1');
}

// Clicks a button of the dialog in overlay window `id`: one of CONFIRM's,
// or 'settings-cancel'.
export function clickDialog(id, button) {
  const o = geometry(id);
  const [dx, dy] = button === 'settings-cancel' ? SETTINGS_CANCEL : CONFIRM[button];
  xdotool('mousemove', '--sync', String(o.x + o.width / 2 + dx), String(o.y + o.height / 2 + dy));
  xdotool('click', '1');
}

export function waitForOverlay(app) {
  return waitFor('the overlay window', () => overlay(app));
}

export function waitForNoOverlay(app) {
  return waitFor('the overlay window to go', () => overlay(app) === null);
}

// Waits until the dialog's dim layer lies over a white part of the site
// (top right of the test pages), and answers that screenshot.
export function waitForDim(app, name = 'dialog.png') {
  const { x, y } = app.client();
  return waitForShot('the dialog drawn over the site', join(artifacts, name),
    (shot) => near(pixel(shot, x + 1000, y + BAR + 20), DIMMED_WHITE, 8));
}

// A dialog card's face, in the light and the dark theme.
export const CARD_FACES = [[0xff, 0xfe, 0xfa], [0x22, 0x2a, 0x25]];

// Waits until overlay window `id` shows a dialog's card and has the
// keyboard, and answers the screenshot. The card (450 px) sits in the middle
// of the overlay; the strip inside its left edge is padding, its face alone
// whatever the dialog says, and just outside it lies the dim, never that
// face (a white page seen through the overlay before it paints looks like
// the light face). The dim alone does not tell: it stays a moment between
// one site dialog and the next.
// `id` may be a function that answers the overlay's window afresh each time
// (null while there is none), for an overlay that may be replaced.
export async function waitForCard(id, name = 'dialog-card.png') {
  const idOf = typeof id === 'function' ? id : () => id;
  const shot = await waitForShot('the dialog\'s card drawn', join(artifacts, name), (seen) => {
    const current = idOf();
    if (!current) return false;
    const o = geometry(current);
    if (!(o.width > 0 && o.height > 0)) return false;
    const [cx, cy] = [o.x + o.width / 2, o.y + o.height / 2];
    const inside = pixel(seen, cx - 210, cy);
    const outside = pixel(seen, cx - 245, cy);
    return CARD_FACES.some((face) => near(inside, face) && !near(outside, face, 12));
  });
  await waitFor('the dialog in front', () => activeWindow() === Number(idOf()));
  return shot;
}

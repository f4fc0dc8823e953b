/*
 * Turns one key press into the action it asks for by walking a constant table: the row whose key,
 * stage and modifiers all agree decides, and a press that fits no row gives none. A press carries
 * the stage it is reported at, so a row answers at its own stage only and stays silent at the
 * other. Leaving full screen is a separate test outside the table, because whether it applies
 * depends on state the caller holds. Nothing is kept between calls.
 */
#include "site/browser_keys.hpp"

#include <array>

namespace pelt::site {
namespace {

using platform::KeyStage;
using platform::KeySym;

// Key symbols (X11 / xkbcommon numbering), lower case.
constexpr KeySym kF5 = 0xffc2;
constexpr KeySym kF11 = 0xffc8;
constexpr KeySym kF12 = 0xffc9;
constexpr KeySym kLeft = 0xff51;
constexpr KeySym kRight = 0xff53;
constexpr KeySym kPadLeft = 0xff96;
constexpr KeySym kPadRight = 0xff98;
constexpr KeySym kBack = 0x1008ff26;     // XF86Back, on keyboards with browser keys
constexpr KeySym kForward = 0x1008ff27;  // XF86Forward
constexpr KeySym kPlus = 0x2b;
constexpr KeySym kEqual = 0x3d;  // "+" without Shift on many layouts
constexpr KeySym kMinus = 0x2d;
constexpr KeySym kZero = 0x30;
constexpr KeySym kPadAdd = 0xffab;
constexpr KeySym kPadSubtract = 0xffad;
constexpr KeySym kPadZero = 0xffb0;
constexpr KeySym kPadInsert = 0xff9e;  // the keypad's 0 with Num Lock off
constexpr KeySym kF = 0x66;
constexpr KeySym kI = 0x69;
constexpr KeySym kP = 0x70;
constexpr KeySym kR = 0x72;

// One bit each, so a combination is a single number to compare: Ctrl+Shift is 2 | 1 = 3. Super has
// no bit, since browser_action turns it away first.
enum Mods : unsigned { kNone = 0, kShift = 1, kCtrl = 2, kAlt = 4 };

enum class ShiftRule {
  exact,  // Shift must be as listed
  any,    // Shift may be held or not (it is how "+" is typed on many layouts)
};

struct Row {
  KeySym key;
  unsigned mods;
  ShiftRule shift;
  KeyStage stage;
  BrowserAction action;
};

constexpr auto kDeclined = KeyStage::page_declined;
constexpr auto kBefore = KeyStage::before_page;

// No press fits two rows, so their order decides nothing. A new row with ShiftRule::any must not
// share its key and stage with a row that differs from it only in Shift. Letters are listed by
// their lower-case symbol even where Shift is part of the row: Ctrl+Shift+R is found by 0x72, not
// by 0x52.
constexpr std::array kTable{
    Row{kF5, kNone, ShiftRule::exact, kDeclined, BrowserAction::reload},
    Row{kR, kCtrl, ShiftRule::exact, kDeclined, BrowserAction::reload},
    Row{kR, kCtrl | kShift, ShiftRule::exact, kDeclined, BrowserAction::reload_bypassing_cache},
    Row{kF5, kShift, ShiftRule::exact, kDeclined, BrowserAction::reload_bypassing_cache},
    Row{kF5, kCtrl, ShiftRule::exact, kDeclined, BrowserAction::reload_bypassing_cache},
    Row{kLeft, kAlt, ShiftRule::exact, kBefore, BrowserAction::go_back},
    Row{kPadLeft, kAlt, ShiftRule::exact, kBefore, BrowserAction::go_back},
    Row{kBack, kNone, ShiftRule::exact, kDeclined, BrowserAction::go_back},
    Row{kRight, kAlt, ShiftRule::exact, kBefore, BrowserAction::go_forward},
    Row{kPadRight, kAlt, ShiftRule::exact, kBefore, BrowserAction::go_forward},
    Row{kForward, kNone, ShiftRule::exact, kDeclined, BrowserAction::go_forward},
    Row{kPlus, kCtrl, ShiftRule::any, kDeclined, BrowserAction::zoom_in},
    Row{kEqual, kCtrl, ShiftRule::any, kDeclined, BrowserAction::zoom_in},
    Row{kPadAdd, kCtrl, ShiftRule::any, kDeclined, BrowserAction::zoom_in},
    Row{kMinus, kCtrl, ShiftRule::exact, kDeclined, BrowserAction::zoom_out},
    Row{kPadSubtract, kCtrl, ShiftRule::any, kDeclined, BrowserAction::zoom_out},
    Row{kZero, kCtrl, ShiftRule::exact, kDeclined, BrowserAction::zoom_reset},
    Row{kPadZero, kCtrl, ShiftRule::exact, kDeclined, BrowserAction::zoom_reset},
    Row{kPadInsert, kCtrl, ShiftRule::exact, kDeclined, BrowserAction::zoom_reset},
    Row{kF, kCtrl, ShiftRule::exact, kDeclined, BrowserAction::find},
    Row{kP, kCtrl, ShiftRule::exact, kDeclined, BrowserAction::print},
    Row{kF12, kNone, ShiftRule::exact, kDeclined, BrowserAction::inspect},
    Row{kI, kCtrl | kShift, ShiftRule::exact, kDeclined, BrowserAction::inspect},
    Row{kF11, kNone, ShiftRule::exact, kDeclined, BrowserAction::full_screen},
};

}  // namespace

// Looks at the key alone; the caller must also check that F11 began the full screen, or it would
// take Escape from the page.
bool leaves_full_screen(const platform::KeyPress& key) {
  constexpr KeySym kEscape = 0xff1b;
  const auto& m = key.modifiers;
  return key.key == kEscape && key.stage == KeyStage::page_declined && !m.shift && !m.control &&
         !m.alt && !m.super;
}

BrowserAction browser_action(const platform::KeyPress& key) {
  // The Super key belongs to the desktop: nothing here uses it.
  if (key.modifiers.super)
    return BrowserAction::none;
  const unsigned held = (key.modifiers.shift ? kShift : kNone) |
                        (key.modifiers.control ? kCtrl : kNone) |
                        (key.modifiers.alt ? kAlt : kNone);
  for (const Row& row : kTable) {
    if (row.key != key.key || row.stage != key.stage)
      continue;
    // For ShiftRule::any the Shift bit is cleared on both sides: Ctrl+Shift with "+" is held = 3,
    // masked to 2, which equals kCtrl. For an exact row the mask keeps every bit, so Ctrl+Alt+F
    // (6) does not pass for Ctrl+F (2).
    const unsigned mask = row.shift == ShiftRule::any ? ~unsigned{kShift} : ~0u;
    if ((held & mask) == (row.mods & mask))
      return row.action;
  }
  return BrowserAction::none;
}

}  // namespace pelt::site

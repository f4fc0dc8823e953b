#pragma once

#include "platform/gtk/shared.hpp"

namespace pelt::platform::gtk {

// What a website view has that the program's own pages do not: the
// engine's developer tools and encrypted media.
void enable_browser_features(WebKitSettings* settings);

// Routes a website view's keys, Ctrl+wheel, committed pages and find counts
// to its hooks (see KeyStage for when keys arrive).
void watch_browser_input(Shared& shared, ViewEntry& entry);

// The spell checker of every view: the languages the user chose
// (Shared::spelling_languages), else those of the user's locale that have a
// dictionary, else American English.
void enable_spell_checking(Shared& shared);

// The checker's dictionaries: enchant's hunspell folders, the user's own
// first, and the languages it checks unless told otherwise.
SpellingDictionaries find_spelling_dictionaries();

Status perform_action(ViewEntry& entry, ViewAction action);
void set_zoom_level(ViewEntry& entry, double level);
void find_text(ViewEntry& entry, const std::string& text, FindStep step);

}  // namespace pelt::platform::gtk

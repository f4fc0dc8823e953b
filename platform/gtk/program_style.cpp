/*
 * Writes the palette's light and dark colours as `@define-color` lines ahead of a style sheet, so
 * that its rules can name them, and gives both to GTK as one provider for the default screen.
 */
#include "platform/gtk/program_style.hpp"

#include <gtk/gtk.h>

#include <cstdio>

#include "platform/palette.hpp"

namespace pelt::platform::gtk {
namespace {

void define_colour(std::string& out, std::string_view theme, std::string_view name,
                   std::uint32_t colour) {
  char value[8];
  // The mask keeps the number to six digits: 0xff1e90ff gives "#1e90ff", which with its terminator
  // fills the eight bytes exactly.
  std::snprintf(value, sizeof value, "#%06x", static_cast<unsigned>(colour & 0xffffff));
  out += "@define-color pelt_";
  out += theme;
  out += '_';
  out += name;
  out += ' ';
  out += value;
  out += ";\n";
}

}  // namespace

std::string palette_colour_definitions() {
  std::string out;
  for (const PaletteColour& colour : kPaletteColours) {
    define_colour(out, "light", colour.name, colour.light);
    define_colour(out, "dark", colour.name, colour.dark);
  }
  return out;
}

void add_program_style(std::string_view rules) {
  const std::string sheet = palette_colour_definitions() + std::string{rules};
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, sheet.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen holds its own reference, so the style stays.
  g_object_unref(provider);
}

}  // namespace pelt::platform::gtk

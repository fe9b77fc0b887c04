// glyvane: converts one font between the formats of the toolkit. This unit
// holds the converter's settings and the entry points that the two-file shell
// calls.
#include "glyvane.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cnvshell.h"
#include "psflib.h"

// Put into the syntax line of the help by cnv_help, cut there to 1000 characters.
const char *cnv_progname = "GLYVANE";

// Filled option by option by cnv_set_option, copied by cnv_execute for each run, and set back to
// its defaults by glyvane_reset_settings.
glyvane_options glyvane_settings;

namespace {

// Holds the text of the last refusal. The pointer that refuse returns stays valid only until the
// next refusal overwrites it.
std::string message;
// The input's name in messages: "-" until cnv_name_input sets one, and "-" again after a reset.
std::string input_name = "-";
// Shared by the help text and the unknown-option message, so each call's result overwrites the
// other's.
char helpbuf[4096];

// Folds only ASCII A to Z, so "PSF1", "Psf1" and "psf1" all match "psf1". Strings of different
// lengths fail before any character is compared.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

const char *refuse(const std::string &text) {
  message = text;
  return message.c_str();
}

// Options that are switches: psf1 and psf2 (any letter case), text, png.
const char *set_switch(const char *name, const char *value, bool *handled) {
  glyvane_options &o = glyvane_settings;
  *handled = true;
  // flag stays null for text and png. When no switch matches, *handled is false so that the caller
  // tries the value options. A value on any switch, such as psf1=x, is refused before anything is
  // set.
  bool *flag = nullptr;
  if (equals_ignoring_case(name, "psf1")) flag = &o.psf1;
  if (equals_ignoring_case(name, "psf2")) flag = &o.psf2;
  const bool text = std::strcmp(name, "text") == 0;
  const bool png = std::strcmp(name, "png") == 0;
  if (flag == nullptr && !text && !png) {
    *handled = false;
    return nullptr;
  }
  if (value != nullptr) return refuse(std::string("Option ") + name + " takes no value");
  if (flag != nullptr) *flag = true;
  if (text) o.format = glyvane_format::text;
  if (png) o.format = glyvane_format::png;
  return nullptr;
}

// A whole number from 1 to max, or 0 when the text is none.
std::uint32_t read_count(const char *text, std::uint32_t max) {
  // Comparing with max after each digit keeps the number small: with max 16, "17" reaches 17 and
  // gives 0. "0", "" and "1a" also give 0, which set_number refuses.
  std::uint32_t number = 0;
  if (*text == '\0') return 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return 0;
    number = number * 10 + static_cast<std::uint32_t>(*text - '0');
    if (number > max) return 0;
  }
  return number;
}

// A missing value, a non-number, zero or a number above max leaves *target at 0 and is refused.
// For example, scale=20 gives "Option scale needs a number from 1 to 16 (scale=N)".
const char *set_number(const char *name, const char *value, std::uint32_t max,
                       std::uint32_t *target) {
  *target = value != nullptr ? read_count(value, max) : 0;
  if (*target != 0) return nullptr;
  return refuse(std::string("Option ") + name + " needs a number from 1 to " + std::to_string(max) +
                " (" + name + "=N)");
}

// An empty value is refused like a missing one, so an empty string in these settings means that
// the option was not given.
const char *set_text(const char *name, const char *value, std::string *target) {
  if (value == nullptr || *value == '\0')
    return refuse(std::string("Option ") + name + " needs a value (" + name + "=...)");
  *target = value;
  return nullptr;
}

// A printf format filled by cnv_help. Its only conversion is %.1000s for the program name, so any
// literal % added here must be doubled.
constexpr char help_text[] =
    "Converts one bitmap font: text font descriptions, PSF1 and PSF2 fonts, CPI\n"
    "files and the fonts FreeType reads (BDF, PCF, Windows FNT and FON), any of\n"
    "them gzip-compressed, to PSF, to the text description or to a PNG picture.\n\n"
    "Syntax: %.1000s [options] [input [output]]\n\n"
    "  input           the font to read; - or none: the standard input\n"
    "  output          the file to write; - or none: the standard output\n"
    "  --              the names after it are names even if they begin with -\n\n"
    "Options:\n\n"
    "--psf1: Save in PSF1 format.\n"
    "--psf2: Save in PSF2 format.\n"
    "--text: Write the text font description.\n"
    "--png: Write a PNG picture of the font.\n"
    "--scale=N: Picture pixels per font pixel, 1 to 16 (default 2).\n"
    "--codepage=NAME: Cut the font to the 256 characters of a codepage (a\n"
    "    built-in table, an alias, a number or a mapping file); for a CPI file,\n"
    "    the codepage to take the font from.\n"
    "--height=H, --width=W: The font of a CPI file or of a .fon file; for a\n"
    "    FreeType font, --width sets the cell width.\n"
    "--mapping=NAME: The table that labels a font taken from a CPI file.\n"
    "--glyphs=LIST: Keep the characters LIST names (437,U+2500-U+257F,@file).\n"
    "--version: Print the version.\n"
    "--help: Print this help.\n\n"
    "See the manual page glyvane(1).\n";

}  // namespace

// Switch names are caught first. The value options below match their names with case, unlike psf1
// and psf2. Any other name is reported as unknown, cut to 2000 characters so that it fits helpbuf.
const char *cnv_set_option(int /*long_form*/, char *name, const char *value) {
  bool handled = false;
  const char *refused = set_switch(name, value, &handled);
  if (handled) return refused;
  glyvane_options &o = glyvane_settings;
  if (std::strcmp(name, "scale") == 0) return set_number(name, value, 16, &o.scale);
  if (std::strcmp(name, "height") == 0) return set_number(name, value, 256, &o.height);
  if (std::strcmp(name, "width") == 0) return set_number(name, value, 256, &o.width);
  if (std::strcmp(name, "codepage") == 0) return set_text(name, value, &o.codepage);
  if (std::strcmp(name, "mapping") == 0) return set_text(name, value, &o.mapping);
  if (std::strcmp(name, "glyphs") == 0) return set_text(name, value, &o.glyphs);
  std::snprintf(helpbuf, sizeof helpbuf, "Unknown option: %.2000s", name);
  return helpbuf;
}

const char *cnv_help(void) {
  std::snprintf(helpbuf, sizeof helpbuf, help_text, cnv_progname);
  return helpbuf;
}

void cnv_name_input(const char *name) {
  input_name = name;
}

const char *cnv_execute(std::FILE *input, std::FILE *output) {
  psf_file font;
  psf_file_new(&font);
  bool chose_codepage = false;
  const char *failed =
      glyvane_read_input(input, input_name.c_str(), glyvane_settings, &font, &chose_codepage);
  // The run works on a copy, so clearing the codepage leaves glyvane_settings as the options set
  // it. After a CPI font has been chosen by its codepage, the same codepage must not cut the font
  // again.
  glyvane_options options = glyvane_settings;
  if (chose_codepage) options.codepage.clear();
  // Output is written only when the input was read without failure. The font is deleted on both
  // paths.
  if (failed == nullptr) failed = glyvane_write_output(&font, output, options);
  psf_file_delete(&font);
  return failed;
}

// Restores the state before any option or input name was given.
void glyvane_reset_settings(void) {
  glyvane_settings = glyvane_options{};
  input_name = "-";
}

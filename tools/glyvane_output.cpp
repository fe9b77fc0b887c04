// glyvane's output: the font shaped as the options ask (the characters of a
// glyph list, the 256 of a codepage, the PSF1 shape), then written as PSF, as
// a text font description or as a PNG picture.
#include <unistd.h>

#include <string>

#include "ftfont.h"
#include "glyvane.h"
#include "mappings.h"
#include "psfdesc.h"
#include "psfpicture.h"

namespace {

// Holds the text of messages built at run time; a pointer returned from it stays valid only until
// choose_glyphs, cut_to_codepage or write_png build the next one.
std::string message;

// The glyph limit handed to psfft_select under --psf1, and the bound that warn_psf1_cuts measures
// the font against.
constexpr std::uint32_t psf1_max_glyphs = 512;

// The font of one step, released on every way out.
struct step_font {
  psf_file font;
  // The constructor gives the font a valid empty state, so the destructor can delete it on every
  // path, even when no step filled it.
  step_font() { psf_file_new(&font); }
  ~step_font() { psf_file_delete(&font); }
  step_font(const step_font &) = delete;
  step_font &operator=(const step_font &) = delete;
};

// Puts the contents of from into font, leaving from empty.
void take(psf_file *font, psf_file *from) {
  // The font's old buffers go first, because the struct copy below overwrites its pointers with
  // those of from.
  psf_file_delete(font);
  *font = *from;
  // After the copy both structs point at the same buffers, so from is made new and empty; its own
  // deletion later then cannot release what font now holds.
  psf_file_new(from);
}

void print_warning(void * /*context*/, const char *text) {
  std::fprintf(stderr, "Warning: %s\n", text);
}

// Parses the glyph list, then selects into a scratch font (at most 512 glyphs under --psf1). The
// font is replaced only when both steps succeed, so on failure it is left as it was. The selection
// is deleted whether or not the selection step ran.
const char *choose_glyphs(psf_file *font, const glyvane_options &o) {
  psfft_report report;
  psfft_report_init(&report, print_warning, nullptr);
  psfft_selection selection;
  psfft_selection_new(&selection);
  step_font chosen;
  int rc = psfft_selection_parse(&selection, o.glyphs.c_str(), &report);
  if (rc == PSF_E_OK)
    rc = psfft_select(font, &selection, o.psf1 ? psf1_max_glyphs : 0, &chosen.font, &report);
  psfft_selection_delete(&selection);
  if (rc == PSF_E_OK) {
    take(font, &chosen.font);
    return nullptr;
  }
  // Prefers the specific text the report collected; a report with an empty error text falls back
  // to the generic string for the code.
  message = report.fr_error[0] != '\0' ? report.fr_error : psf_error_string(rc);
  return message.c_str();
}

// Prints nothing when no entry is set. Otherwise each missing position is listed as two hex
// digits, so missing 0x00 and 0xFF give "2 of the 256 ... stay blank: 00 FF".
void report_missing(const bool missing[256], const std::string &codepage) {
  std::string codes;
  int count = 0;
  // Room for " %02X" of a value up to 0xFF: three characters and the terminating zero.
  char code[8];
  for (int p = 0; p < 256; ++p) {
    if (!missing[p]) continue;
    ++count;
    std::snprintf(code, sizeof code, " %02X", static_cast<unsigned>(p));
    codes += code;
  }
  if (count == 0) return;
  std::fprintf(stderr,
               "Warning: %d of the 256 characters of codepage %s have no glyph in the font and "
               "stay blank:%s\n",
               count, codepage.c_str(), codes.c_str());
}

// The mapping is looked up before the font is examined, so an unknown codepage name is reported
// even for a font without a Unicode table. The missing characters are reported only after a
// successful cut.
const char *cut_to_codepage(psf_file *font, const glyvane_options &o) {
  const psf_mapping *map = psf_find_mapping(o.codepage.c_str());
  if (map == nullptr) {
    message = "Codepage " + o.codepage +
              ": no built-in table, alias or readable mapping file of that name";
    return message.c_str();
  }
  if ((font->psf_flags & PSF_FLAG_UNICODE) == 0)
    return "The font has no Unicode table, so no codepage can be cut from it";
  step_font cut;
  // Zero-initialised, so a position that psf_cut_to_codepage never marks counts as present.
  bool missing[256] = {};
  const int rc = psf_cut_to_codepage(font, map, &cut.font, missing);
  if (rc != PSF_E_OK) return psf_error_string(rc);
  report_missing(missing, o.codepage);
  take(font, &cut.font);
  return nullptr;
}

// Counts the Unicode-table values of the first min(glyphs, psf_length) glyphs that lie above
// U+FFFF, not counting the sequence mark. A glyph listing U+0041 and U+1F600 adds 1. A font
// without a Unicode table gives 0.
std::uint32_t wide_values(const psf_file *font, std::uint32_t glyphs) {
  std::uint32_t count = 0;
  if ((font->psf_flags & PSF_FLAG_UNICODE) == 0) return 0;
  for (std::uint32_t g = 0; g < glyphs && g < font->psf_length; ++g)
    for (const psf_unicode_dirent *n = font->psf_dirents[g]; n; n = n->ud_next)
      if (n->ud_token > 0xFFFF && n->ud_token != PSF_SEQUENCE_MARK) ++count;
  return count;
}

// What the PSF1 shape cuts, said before it is cut.
void warn_psf1_cuts(const psf_file *font) {
  // A font that is already PSF1 loses nothing when it is forced to PSF1, so no warning is printed
  // for it.
  if (font->psf_magic == PSF1_MAGIC) return;
  // A 10-pixel-wide font, for example, is reported as losing 2 columns.
  if (font->psf_width > 8) {
    std::fprintf(stderr,
                 "Warning: PSF1 glyphs are 8 pixels wide: the %u pixel columns right of the "
                 "eighth are cut\n",
                 font->psf_width - 8);
  }
  if (font->psf_length > psf1_max_glyphs) {
    std::fprintf(stderr, "Warning: PSF1 holds at most 512 glyphs: the last %u are dropped\n",
                 font->psf_length - psf1_max_glyphs);
  }
  if (const std::uint32_t wide = wide_values(font, psf1_max_glyphs)) {
    std::fprintf(stderr,
                 "Warning: a PSF1 Unicode table holds 16-bit values: %u values above U+FFFF "
                 "(with the sequences they belong to) are left out\n",
                 wide);
  }
}

// The order matters: the glyph list or the codepage cut runs first and may itself be limited to
// 512 glyphs, then the PSF1 warnings measure the result. When both --psf1 and --psf2 are given,
// the font is forced to PSF1 with its cuts and then to PSF2.
const char *shape(psf_file *font, const glyvane_options &o) {
  if (!o.glyphs.empty() && !o.codepage.empty())
    return "A font is either cut to a codepage or to a glyph list, not both";
  if (!o.glyphs.empty()) {
    if (const char *failed = choose_glyphs(font, o)) return failed;
  }
  if (!o.codepage.empty()) {
    // A font with no glyph data is refused as empty before any mapping lookup.
    if (font->psf_data == nullptr) return psf_error_string(PSF_E_EMPTY);
    if (const char *failed = cut_to_codepage(font, o)) return failed;
  }
  if (o.psf1) {
    warn_psf1_cuts(font);
    const int rc = psf_force_v1(font);
    if (rc != PSF_E_OK) return psf_error_string(rc);
  }
  // PSF2 is the default whatever the input: only --psf1 keeps a font PSF1.
  if (o.psf2 || !o.psf1) psf_force_v2(font);
  return nullptr;
}

const char *write_text(const psf_file *font, std::FILE *output) {
  char lost[PSF_TEXT_LOSSES_SIZE];
  // The lost features are only warned about; the text is written anyway.
  if (psf_text_losses(font, &lost) != 0) std::fprintf(stderr, "Warning: %s\n", lost);
  const int rc = psf_text_write(font, output);
  return rc == PSF_E_OK ? nullptr : psf_error_string(rc);
}

const char *write_png(const psf_file *font, std::FILE *output, const glyvane_options &o) {
  psf_picture_options options;
  psf_picture_options_init(&options);
  // A scale of 0 keeps the default that psf_picture_options_init set.
  if (o.scale != 0) options.scale = o.scale;
  char text[PSF_PICTURE_MESSAGE_SIZE];
  if (psf_picture_write(font, &options, output, text, sizeof text) == PSF_E_OK) return nullptr;
  // The text lives in a local buffer, so it is copied into message before the function returns.
  message = text;
  return message.c_str();
}

const char *write_psf(psf_file *font, std::FILE *output) {
  int rc = psf_file_write(font, output);
  // Flushing here makes a write error that surfaces only when the buffer is emptied show up as
  // PSF_E_ERRNO and not go unreported.
  if (rc == PSF_E_OK && std::fflush(output) != 0) rc = PSF_E_ERRNO;
  return rc == PSF_E_OK ? nullptr : psf_error_string(rc);
}

}  // namespace

const char *glyvane_write_output(psf_file *font, std::FILE *output, const glyvane_options &o) {
  // This check runs before shape, so no work is done for a binary output to a terminal; only the
  // text format may go to one.
  if (o.format != glyvane_format::text && isatty(fileno(output))) {
    return "Refusing to write a binary font to a terminal: name an output file (glyvane in.txt "
           "out.psf) or redirect the standard output";
  }
  if (const char *failed = shape(font, o)) return failed;
  switch (o.format) {
    case glyvane_format::text:
      return write_text(font, output);
    case glyvane_format::png:
      return write_png(font, output, o);
    case glyvane_format::psf:
      // The PSF case leaves the switch and falls to write_psf below, as does any format value the
      // switch does not name.
      break;
  }
  return write_psf(font, output);
}

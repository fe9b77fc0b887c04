// The parts of glyvane's converter that its units share: the settings of a
// run, reading the input font whatever its format, and writing the output.
// The shell reaches the converter only through cnvshell.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "psflib.h"

// What to write.
enum class glyvane_format { psf, text, png };

// The settings of a run, all from options.
struct glyvane_options {
  bool psf1 = false;  // reshape for PSF1 (256 or 512 glyphs, 8 pixels wide)
  bool psf2 = false;  // mark as PSF2 (after the PSF1 reshaping, when both)
  glyvane_format format = glyvane_format::psf;
  std::uint32_t scale = 0;   // picture scale; 0: the default
  std::string codepage;      // cut to this codepage, or choose it in a CPI file
  std::string mapping;       // the table of a font taken from a CPI file
  std::string glyphs;        // the characters to keep
  std::uint32_t height = 0;  // the font of a CPI file or of a .fon; 0: any
  std::uint32_t width = 0;   // the same; for FreeType fonts also the cell width
};

extern glyvane_options glyvane_settings;

// Back to the settings that a run starts with (no options given).
void glyvane_reset_settings(void);

// Reads the font of input, named name in messages, into font (made empty
// first): a text font description, a PSF1 or PSF2 font, a CPI file (one
// font of it, chosen by the options) or a font that FreeType reads, any of
// them gzip-compressed, told apart by their content. *chose_codepage tells
// that the codepage option chose the font of a CPI file (and so asks for no
// cut). Null on success, else a message that stays valid until the next call.
const char *glyvane_read_input(std::FILE *input, const char *name, const glyvane_options &options,
                               psf_file *font, bool *chose_codepage);

// Takes from a CPI file of size bytes the font the options choose, as a PSF
// font in codepage order with the Unicode table of its codepage.
const char *glyvane_from_cpi(const std::uint8_t *data, std::size_t size, const char *name,
                             const glyvane_options &options, psf_file *font);

// Shapes the font as the options ask (glyph choice, codepage cut, PSF1) and
// writes it to output. Null on success, else a message.
const char *glyvane_write_output(psf_file *font, std::FILE *output, const glyvane_options &options);

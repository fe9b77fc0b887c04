// The bitmap fonts a Debian system ships (xfonts-base, xfonts-terminus,
// xfonts-unifont, fonts-terminus-otb), where they are installed: each reads
// with the printable ASCII characters at their Unicode values, each drawn.
#include <filesystem>
#include <string>
#include <vector>

#include "ft_checks.h"

namespace ftfix {
namespace {

struct SystemFont {
  const char *path;
  std::uint32_t height;  // 0: the file's only size
  std::uint32_t width;   // 0: the common advance
};

const SystemFont system_fonts[] = {
    {"/usr/share/fonts/X11/misc/6x13.pcf.gz", 0, 0},
    {"/usr/share/fonts/X11/misc/9x15.pcf.gz", 0, 0},
    {"/usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz", 0, 0},
    {"/usr/share/fonts/X11/misc/10x20-ISO8859-5.pcf.gz", 0, 0},
    {"/usr/share/fonts/X11/misc/ter-u16n_unicode.pcf.gz", 0, 0},
    {"/usr/share/fonts/X11/misc/ter-u16n_iso-8859-5.pcf.gz", 0, 0},
    {"/usr/share/fonts/X11/misc/ter-u16b_cp1251.pcf.gz", 0, 0},
    // Unifont's wide glyphs are cut to the 8-pixel cell.
    {"/usr/share/fonts/X11/misc/unifont.pcf.gz", 0, 8},
    {"/usr/share/fonts/opentype/terminus/terminus-normal.otb", 16, 0},
};

bool drawn(const psf_file &font, std::int32_t glyph) {
  for (const std::uint8_t byte : glyph_bytes(font, static_cast<std::uint32_t>(glyph)))
    if (byte != 0) return true;
  return false;
}

TEST(FtSystemFonts, AsciiComesOutAtItsUnicodeValues) {
  std::uint32_t found = 0;
  for (const SystemFont &f : system_fonts) {
    if (!std::filesystem::exists(f.path)) continue;
    ++found;
    SCOPED_TRACE(f.path);
    Outcome out;
    read_font(testsupport::read_file(f.path), out, f.height, f.width);
    ASSERT_EQ(out.rc, PSF_E_OK) << out.error;
    ASSERT_NE(out.font.psf_flags & PSF_FLAG_UNICODE, 0u);
    for (std::uint32_t c = 0x21; c < 0x7F; ++c) {
      const std::int32_t glyph = glyph_of(out.font, c);
      ASSERT_GE(glyph, 0) << "U+" << std::hex << c;
      EXPECT_TRUE(drawn(out.font, glyph)) << "U+" << std::hex << c;
    }
    EXPECT_NE(glyph_bytes(out.font, static_cast<std::uint32_t>(glyph_of(out.font, 'A'))),
              glyph_bytes(out.font, static_cast<std::uint32_t>(glyph_of(out.font, 'B'))));
  }
  if (found == 0) GTEST_SKIP() << "no system bitmap fonts installed (xfonts-base, xfonts-terminus)";
}

}  // namespace
}  // namespace ftfix

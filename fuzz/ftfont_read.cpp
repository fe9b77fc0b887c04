// Fuzz target: bitmap fonts read through FreeType. Bit 5 of the control byte
// asks for an 8-pixel cell width, bit 6 for the height 16, bit 7 drops the
// warnings. A font that reads has no ink beyond its cell width, no refused or
// repeated Unicode value, a glyph count a PSF2 font can hold, and reads the
// same again.
#include <cstring>
#include <vector>

#include "ftfont.h"
#include "fuzz_support.h"

namespace {

constexpr std::uint8_t width_bit = 0x20;
constexpr std::uint8_t height_bit = 0x40;
constexpr std::uint8_t quiet_bit = 0x80;

void count_warning(void *context, const char *text) {
  FUZZ_CHECK(text != nullptr && text[0] != '\0');
  ++*static_cast<unsigned *>(context);
}

int read(std::span<const std::uint8_t> payload, std::uint8_t control, psf_file *font) {
  unsigned warnings = 0;
  psfft_report report;
  psfft_report_init(&report, (control & quiet_bit) ? nullptr : count_warning, &warnings);
  const psfft_options options{(control & height_bit) ? 16u : 0u, (control & width_bit) ? 8u : 0u};
  const int rc = psfft_read(payload.data(), payload.size(), &options, font, &report);
  FUZZ_CHECK((rc == PSF_E_OK) == (report.fr_error[0] == '\0'));
  return rc;
}

void check_cell(const psf_file &font) {
  FUZZ_CHECK(font.psf_length >= 1 && font.psf_length <= PSFFT_MAX_GLYPHS);
  FUZZ_CHECK(font.psf_width >= 1 && font.psf_width <= PSFFT_MAX_CELL);
  FUZZ_CHECK(font.psf_height >= 1 && font.psf_height <= PSFFT_MAX_CELL);
  const std::uint32_t row_bytes = (font.psf_width + 7) / 8;
  FUZZ_CHECK(font.psf_charlen == row_bytes * font.psf_height);
  const std::uint32_t spare_bits = row_bytes * 8 - font.psf_width;
  const std::uint8_t beyond = static_cast<std::uint8_t>((1u << spare_bits) - 1);
  for (std::uint32_t row = 0; row < font.psf_length * font.psf_height; ++row)
    FUZZ_CHECK((font.psf_data[row * row_bytes + row_bytes - 1] & beyond) == 0);
}

void check_unicode(const psf_file &font) {
  if ((font.psf_flags & PSF_FLAG_UNICODE) == 0) return;
  std::vector<bool> seen(0x110000, false);
  for (std::uint32_t glyph = 0; glyph < font.psf_length; ++glyph) {
    FUZZ_CHECK(font.psf_dirents[glyph] != nullptr);
    for (const psf_unicode_dirent *d = font.psf_dirents[glyph]; d != nullptr; d = d->ud_next) {
      FUZZ_CHECK(d->ud_token < 0x110000);
      FUZZ_CHECK(psf_unicode_banned(d->ud_token) == PSF_E_OK);
      FUZZ_CHECK(!seen[d->ud_token]);
      seen[d->ud_token] = true;
    }
  }
}

std::vector<std::uint32_t> list_of(const psf_file &font, std::uint32_t glyph) {
  std::vector<std::uint32_t> list;
  if (font.psf_dirents == nullptr) return list;
  for (const psf_unicode_dirent *d = font.psf_dirents[glyph]; d != nullptr; d = d->ud_next)
    list.push_back(d->ud_token);
  return list;
}

void check_same(const psf_file &a, const psf_file &b) {
  FUZZ_CHECK(a.psf_flags == b.psf_flags && a.psf_length == b.psf_length);
  FUZZ_CHECK(a.psf_width == b.psf_width && a.psf_height == b.psf_height);
  FUZZ_CHECK(std::memcmp(a.psf_data, b.psf_data, std::size_t{a.psf_length} * a.psf_charlen) == 0);
  for (std::uint32_t glyph = 0; glyph < a.psf_length; ++glyph)
    FUZZ_CHECK(list_of(a, glyph) == list_of(b, glyph));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  const auto payload = input.payload();
  // FreeType's BDF driver reads through a null pointer when some of its own
  // allocations fail, so BDF text is read without failing allocations.
  const char bdf_magic[] = "STARTFONT";
  if (payload.size() >= 9 && std::memcmp(payload.data(), bdf_magic, 9) == 0) input.stop_failing();
  psf_file font;
  psf_file_new(&font);
  const int rc = read(payload, input.control(), &font);
  input.stop_failing();
  if (rc == PSF_E_OK) {
    fuzz::check_font(font);
    check_cell(font);
    check_unicode(font);
    psf_file again;
    psf_file_new(&again);
    FUZZ_CHECK(read(payload, input.control(), &again) == PSF_E_OK);
    check_same(font, again);
    psf_file_delete(&again);
  }
  psf_file_delete(&font);
  return 0;
}

// Fuzz target: round trips. With bit 7 of the control byte clear, a font that
// reads is written back and read again and must be the same font: header,
// bitmaps and Unicode lists (the header size aside, which is always written
// as 32). With it set, the payload is a Unicode text notation: written after
// parsing and parsed again, it gives the same text, and the same list when the
// list was in the written form already.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "psfalloc.h"

namespace {

using List = std::vector<std::uint32_t>;

List list_of(const psf_file &font, std::uint32_t glyph) {
  List list;
  if (font.psf_dirents == nullptr) return list;
  for (const psf_unicode_dirent *d = font.psf_dirents[glyph]; d != nullptr; d = d->ud_next)
    list.push_back(d->ud_token);
  return list;
}

void check_same_font(const psf_file &a, const psf_file &b) {
  FUZZ_CHECK(a.psf_magic == b.psf_magic);
  FUZZ_CHECK(a.psf_version == b.psf_version);
  FUZZ_CHECK(a.psf_flags == b.psf_flags);
  FUZZ_CHECK(a.psf_length == b.psf_length);
  FUZZ_CHECK(a.psf_charlen == b.psf_charlen);
  FUZZ_CHECK(a.psf_height == b.psf_height);
  FUZZ_CHECK(a.psf_width == b.psf_width);
  const std::size_t area = std::size_t{a.psf_length} * a.psf_charlen;
  FUZZ_CHECK(area == 0 || std::memcmp(a.psf_data, b.psf_data, area) == 0);
  if ((a.psf_flags & PSF_FLAG_UNICODE) == 0) return;
  for (std::uint32_t glyph = 0; glyph < a.psf_length; ++glyph)
    FUZZ_CHECK(list_of(a, glyph) == list_of(b, glyph));
}

void font_round_trip(const fuzz::Input &input) {
  const auto payload = input.payload();
  psf_file font;
  psf_file_new(&font);
  const int rc = psf_memory_read(&font, payload.data(), static_cast<std::uint32_t>(payload.size()));
  input.stop_failing();
  if (rc == PSF_E_OK) {
    fuzz::check_font(font);
    char *bytes = nullptr;
    std::size_t length = 0;
    std::FILE *out = open_memstream(&bytes, &length);
    FUZZ_CHECK(out != nullptr);
    const int written = psf_file_write(&font, out);
    std::fclose(out);
    // Nothing to write back: no bitmaps or no rows.
    FUZZ_CHECK(written == PSF_E_OK || written == PSF_E_EMPTY);
    if (written == PSF_E_OK) {
      psf_file again;
      psf_file_new(&again);
      FUZZ_CHECK(psf_memory_read(&again, reinterpret_cast<const std::uint8_t *>(bytes),
                                 static_cast<std::uint32_t>(length)) == PSF_E_OK);
      check_same_font(font, again);
      psf_file_delete(&again);
    }
    std::free(bytes);
  }
  psf_file_delete(&font);
}

// Every sequence of the list holds at least two values: the form that
// writing keeps (a one-value sequence is written like a single code point).
bool in_written_form(const List &list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] != PSF_SEQUENCE_MARK) continue;
    if (list.size() - i < 3 || list[i + 1] == PSF_SEQUENCE_MARK || list[i + 2] == PSF_SEQUENCE_MARK)
      return false;
  }
  return true;
}

// Parses text into glyph 0 of a fresh one-glyph font and gives its list.
bool parse(const std::string &text, List *list) {
  psf_file font;
  psf_file_new(&font);
  bool ok = psf_file_create(&font, 8, 1, 1, 1) == PSF_E_OK &&
            psf_unicode_from_string(&font, 0, text.c_str()) == PSF_E_OK;
  if (ok) *list = list_of(font, 0);
  psf_file_delete(&font);
  return ok;
}

std::string write(const List &list) {
  std::vector<psf_unicode_dirent> nodes(list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    nodes[i] = {i + 1 < list.size() ? &nodes[i + 1] : nullptr, list[i]};
  char *text = nullptr;
  FUZZ_CHECK(psf_unicode_to_string(nodes.empty() ? nullptr : nodes.data(), &text) == PSF_E_OK);
  std::string result(text);
  psf_free(text);
  return result;
}

void notation_round_trip(const fuzz::Input &input) {
  const auto payload = input.payload();
  const std::string text(payload.begin(), payload.end());
  if (text.find('\0') != std::string::npos) return;
  psf_file font;
  psf_file_new(&font);
  List first;
  const bool parsed = psf_file_create(&font, 8, 1, 1, 1) == PSF_E_OK &&
                      psf_unicode_from_string(&font, 0, text.c_str()) == PSF_E_OK;
  if (parsed) first = list_of(font, 0);
  psf_file_delete(&font);
  input.stop_failing();
  if (!parsed) return;

  const std::string written = write(first);
  List second;
  if (!parse(written, &second)) {
    // Only a single code point written after a sequence reads back as an
    // error: a one-value sequence is written like a single code point.
    FUZZ_CHECK(!in_written_form(first));
    return;
  }
  FUZZ_CHECK(write(second) == written);
  if (in_written_form(first)) FUZZ_CHECK(second == first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  if ((input.control() & 0x80) != 0) {
    notation_round_trip(input);
  } else {
    font_round_trip(input);
  }
  return 0;
}

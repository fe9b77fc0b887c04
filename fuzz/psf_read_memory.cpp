// Fuzz target: font intake as pagoril does it, against the PSF reader over a
// memory area. The memory read builds the whole font with its Unicode
// directory, and the glyph of each character code of a mapping is looked up
// in it; pagoril_read_font picks the same header, bitmaps and glyphs without
// building the directory, from a file by name, plain or compressed with zlib
// here, and from its standard input fed through a pipe, plain or compressed.
// Every intake gives what the memory read gives, or the message that pagoril
// makes of the memory read's error; compressed data cut short gives the
// message for that. Control bits 5 and 6 choose the mapping
// (none, CP437, CP850, 8859-5), bit 7 the compression (one member at level 1,
// or two at level 9).
#include <stdio_ext.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gzip_writer.h"
#include "mappings.h"
#include "pagoril.h"
#include "pipe_stream.h"
#include "psfpick.h"

namespace {

// What an intake tells of a font: its header values, bitmaps and the glyph
// of each character code.
struct Picked {
  std::uint32_t magic, flags, length, charlen, height, width;
  std::vector<std::uint8_t> bitmaps;
  std::array<std::int32_t, 256> glyphs;
  bool operator==(const Picked &) const = default;
};

struct Outcome {
  std::string message;  // empty on success
  std::optional<Picked> font;
};

// The memory read, and the lookup of each code in the font it built.
Outcome read_memory(std::span<const std::uint8_t> bytes, const psf_mapping *map, const char *name) {
  psf_file font;
  psf_file_new(&font);
  errno = 0;
  const int rc = psf_memory_read(&font, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  Outcome outcome{rc == PSF_E_OK ? "" : pagoril_read_error(name, rc), std::nullopt};
  if (rc == PSF_E_OK) {
    fuzz::check_font(font);
    Picked picked{font.psf_magic,
                  font.psf_flags,
                  font.psf_length,
                  font.psf_charlen,
                  font.psf_height,
                  font.psf_width,
                  {},
                  {}};
    const std::size_t area = std::size_t{font.psf_length} * font.psf_charlen;
    if (area > 0) picked.bitmaps.assign(font.psf_data, font.psf_data + area);
    for (std::uint16_t code = 0; code < 256; ++code) {
      std::int32_t glyph = -1;
      const bool table = (font.psf_flags & PSF_FLAG_UNICODE) != 0;
      if (map == nullptr || !table ||
          psf_unicode_lookupmap(&font, map, code, &glyph, nullptr) != PSF_E_OK)
        glyph = -1;
      picked.glyphs[code] = glyph;
    }
    outcome.font = picked;
  }
  psf_file_delete(&font);
  return outcome;
}

Outcome pick(const char *name, const psf_mapping *map) {
  psf_pick font;
  psf_pick_new(&font);
  errno = 0;
  const char *message = pagoril_read_font(name, map, &font);
  Outcome outcome{message != nullptr ? message : "", std::nullopt};
  if (message == nullptr) {
    Picked picked{font.pp_magic,
                  font.pp_flags,
                  font.pp_length,
                  font.pp_charlen,
                  font.pp_height,
                  font.pp_width,
                  {},
                  {}};
    const std::size_t area = std::size_t{font.pp_length} * font.pp_charlen;
    if (area > 0) picked.bitmaps.assign(font.pp_data, font.pp_data + area);
    std::copy(std::begin(font.pp_glyph), std::end(font.pp_glyph), picked.glyphs.begin());
    outcome.font = picked;
  }
  psf_pick_delete(&font);
  return outcome;
}

std::optional<Outcome> pick_named(std::span<const std::uint8_t> bytes, const psf_mapping *map) {
  const char *path = fuzz::scratch_file(bytes);
  if (path == nullptr) return std::nullopt;
  return pick(path, map);
}

// The standard input of the process, replaced by a pipe for one read.
std::optional<Outcome> pick_standard_input(std::span<const std::uint8_t> bytes,
                                           const psf_mapping *map) {
  fuzz::PipeStream pipe(bytes);
  const int saved = dup(STDIN_FILENO);
  if (pipe.stream() == nullptr || saved < 0) {
    if (saved >= 0) close(saved);
    return std::nullopt;
  }
  __fpurge(stdin);
  clearerr(stdin);
  dup2(pipe.fd(), STDIN_FILENO);
  Outcome outcome = pick("-", map);
  __fpurge(stdin);
  clearerr(stdin);
  dup2(saved, STDIN_FILENO);
  close(saved);
  return outcome;
}

void check_same(const Outcome &want, const std::optional<Outcome> &got, bool failing) {
  if (!got) return;
  const std::string nomem = psf_error_string(PSF_E_NOMEM);
  if (failing && (want.message == nomem || got->message == nomem)) return;
  FUZZ_CHECK(want.message == got->message);
  FUZZ_CHECK(want.font == got->font);
}

const psf_mapping *chosen_mapping(std::uint8_t control) {
  constexpr const char *names[] = {nullptr, "437", "850", "8859-5"};
  const char *name = names[(control >> 5) & 3];
  return name != nullptr ? psf_find_mapping(name) : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  const auto payload = input.payload();
  const bool failing = (input.control() & 0x10) != 0;
  const psf_mapping *map = chosen_mapping(input.control());
  const bool best = (input.control() & 0x80) != 0;
  const auto compressed = fuzz::gzip_bytes(payload, best ? 2 : 1, best ? 9 : 1);

  const char *path = fuzz::scratch_file({});
  if (path == nullptr) return 0;
  const std::string name = path;
  // A plain font must not start like gzip data, or it would be taken for one.
  const bool plain = payload.empty() || payload[0] != 0x1F;
  const Outcome named = read_memory(payload, map, name.c_str());
  const Outcome from_pipe = read_memory(payload, map, "-");
  if (plain) {
    check_same(named, pick_named(payload, map), failing);
    check_same(from_pipe, pick_standard_input(payload, map), failing);
  }
  if (!compressed.empty()) {
    check_same(named, pick_named(compressed, map), failing);
    check_same(from_pipe, pick_standard_input(compressed, map), failing);
    // Cut short, the data is refused with the message of psfgzip.h.
    const std::span<const std::uint8_t> cut(compressed.data(), compressed.size() - 1);
    const Outcome truncated{"Font file " + name + " is not valid gzip data: unexpected end of file",
                            std::nullopt};
    check_same(truncated, pick_named(cut, map), failing);
  }
  return 0;
}

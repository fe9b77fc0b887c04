// Code shared by the fuzz targets.
#include "fuzz_support.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "psfalloc.h"
#include "psfucs_internal.h"

namespace fuzz {

namespace {

// With this bit set, the low four bits pick which allocation fails. For example, control 0x13
// makes the fourth allocation fail, and control 0x03 fails none.
constexpr std::uint8_t fail_bit = 0x10;
constexpr std::uint8_t allocation_bits = 0x0F;

// The file is created on the first call only and is rewritten by each later call.
std::string scratch_path;

void remove_scratch() {
  if (!scratch_path.empty()) unlink(scratch_path.c_str());
}

}  // namespace

void check(bool cond, const char *what, const char *file, int line) {
  if (cond) return;
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
  std::abort();
}

Input::Input(const std::uint8_t *data, std::size_t size) {
  // The cap is set before the empty-input return, so an empty input is bounded too.
  psf_alloc_limit(max_allocation);
  if (size == 0) return;
  control_ = data[0];
  payload_ = std::span<const std::uint8_t>(data + 1, size - 1);
  // Passing 0 turns failing off. The value n+1 is never 0, so setting the bit always arms a
  // failure.
  psf_alloc_fail_at((control_ & fail_bit) != 0 ? (control_ & allocation_bits) + 1u : 0);
}

Input::~Input() {
  // Both settings are global to the allocator, so they are cleared for the next input.
  psf_alloc_fail_at(0);
  psf_alloc_limit(0);
}

void Input::stop_failing() const {
  psf_alloc_fail_at(0);
}

const char *scratch_file(std::span<const std::uint8_t> bytes) {
  if (scratch_path.empty()) {
    const char *dir = std::getenv("TMPDIR");
    std::string pattern =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/psf-fuzz-XXXXXX";
    // mkstemp writes the chosen name into pattern. The descriptor is closed because each call
    // reopens the file with fopen.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return nullptr;
    close(fd);
    scratch_path = pattern;
    // This runs once, together with the file's creation, so the removal is registered only once.
    std::atexit(remove_scratch);
  }
  // "wb" truncates, so a shorter payload leaves nothing of the previous one behind.
  std::FILE *fp = std::fopen(scratch_path.c_str(), "wb");
  if (fp == nullptr) return nullptr;
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
  if (std::fclose(fp) != 0 || !written) return nullptr;
  return scratch_path.c_str();
}

namespace {

ssize_t sink_write(void *cookie, const char *buf, std::size_t size) {
  auto *sink = static_cast<CappedOutput::Sink *>(cookie);
  // bytes never grows past limit, so the subtraction cannot wrap. A write that does not fit whole
  // is refused whole: with limit 10 and 8 bytes kept, a 3-byte write fails.
  if (sink->limit - sink->bytes.size() < size) {
    errno = ENOSPC;
    return 0;
  }
  sink->bytes.insert(sink->bytes.end(), buf, buf + size);
  return static_cast<ssize_t>(size);
}

}  // namespace

CappedOutput::CappedOutput(std::size_t limit) : sink_{{}, limit} {
  stream_ = fopencookie(&sink_, "wb", cookie_io_functions_t{nullptr, sink_write, nullptr, nullptr});
}

CappedOutput::~CappedOutput() {
  close();
}

std::span<const std::uint8_t> CappedOutput::close() {
  // After the first call stream_ is null, so the destructor's call only returns the bytes.
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  return sink_.bytes;
}

void check_font(const psf_file &font) {
  FUZZ_CHECK(font.psf_magic == PSF1_MAGIC || font.psf_magic == PSF2_MAGIC);
  FUZZ_CHECK(font.psf_version == 0);
  // The product is taken in 64 bits: 65536 × 65536 is 2^32 and fails the check instead of
  // wrapping.
  const std::uint64_t area = std::uint64_t{font.psf_length} * font.psf_charlen;
  FUZZ_CHECK(area <= UINT32_MAX);
  if (area > 0) {
    FUZZ_CHECK(font.psf_data != nullptr);
    // Touch both ends of the bitmap area.
    volatile std::uint8_t first = font.psf_data[0];
    volatile std::uint8_t last = font.psf_data[area - 1];
    (void)first;
    (void)last;
  }
  const bool table = (font.psf_flags & PSF_FLAG_UNICODE) != 0;
  FUZZ_CHECK(table == (font.psf_dirents != nullptr));
  if (!table) return;

  std::uint64_t blocks = 0;
  for (const psf_unicode_block *b = font.psf_dirents_blocks; b != nullptr; b = b->ub_prev)
    ++blocks;
  FUZZ_CHECK(std::uint64_t{font.psf_dirents_used} + font.psf_dirents_nfree ==
             blocks * PSF_DIRENTS_PER_BLOCK);
  std::uint64_t listed = 0;
  // There can be more slots than glyphs, so any list in a slot at or past psf_length fails the
  // check below.
  const std::uint32_t slots = psf_unicode_slot_count(font.psf_length);
  for (std::uint32_t slot = 0; slot < slots; ++slot) {
    for (const psf_unicode_dirent *d = font.psf_dirents[slot]; d != nullptr; d = d->ud_next) {
      FUZZ_CHECK(slot < font.psf_length);
      FUZZ_CHECK(psf_unicode_banned(d->ud_token) == PSF_E_OK);
      ++listed;
    }
  }
  FUZZ_CHECK(listed == font.psf_dirents_used);
  std::uint64_t free_nodes = 0;
  for (const psf_unicode_dirent *d = font.psf_dirents_free; d != nullptr; d = d->ud_next)
    ++free_nodes;
  FUZZ_CHECK(free_nodes == font.psf_dirents_nfree);
}

}  // namespace fuzz

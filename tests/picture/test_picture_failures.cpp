// Pictures that cannot be drawn or written: refused fonts and scales, a full
// disk, failing allocations, and memory that must not grow with the glyphs.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "picture_testing.h"

namespace {

using picture_testing::Font;

struct Refusal {
  const char *name;
  std::uint32_t length, width, height, charlen;
  bool bitmaps;
  std::uint32_t scale;
  int rc;
  const char *message;
};

void PrintTo(const Refusal &r, std::ostream *os) {
  *os << r.name;
}

class Refused : public ::testing::TestWithParam<Refusal> {};

// A font record filled by hand, as a caller could pass it.
TEST_P(Refused, BeforeAnythingIsWritten) {
  const Refusal &r = GetParam();
  std::uint8_t bitmaps[64] = {};
  psf_file font;
  psf_file_new(&font);
  font.psf_length = r.length;
  font.psf_width = r.width;
  font.psf_height = r.height;
  font.psf_charlen = r.charlen;
  font.psf_data = r.bitmaps ? bitmaps : nullptr;
  psf_picture_options options;
  psf_picture_options_init(&options);
  options.scale = r.scale;

  const auto written = picture_testing::write_picture(&font, &options);
  EXPECT_EQ(written.rc, r.rc);
  EXPECT_EQ(written.message, r.message);
  EXPECT_TRUE(written.bytes.empty());
}

const Refusal refusals[] = {
    {"ScaleZero", 4, 8, 2, 2, true, 0, PSF_E_RANGE, "Picture scale 0 is outside 1 to 16"},
    {"ScaleSeventeen", 4, 8, 2, 2, true, 17, PSF_E_RANGE, "Picture scale 17 is outside 1 to 16"},
    {"NoGlyphs", 0, 8, 2, 2, true, 2, PSF_E_EMPTY, "Font has no glyphs to draw"},
    {"ZeroWidth", 4, 0, 2, 0, true, 2, PSF_E_EMPTY,
     "Font glyphs of 0 x 2 pixels have nothing to draw"},
    {"ZeroHeight", 4, 8, 0, 0, true, 2, PSF_E_EMPTY,
     "Font glyphs of 8 x 0 pixels have nothing to draw"},
    // 16 rows of cells 2^28 pixels high: 2225 x (2^32 + 225) pixels.
    {"TooHighForPng", 256, 8, 1u << 24, 1u << 24, false, 16, PSF_E_RANGE,
     "Picture of 2225 x 4294967521 pixels is too large for PNG"},
    // Cells 2^36 - 16 pixels wide and 16 high (digits at scale 2): wider than
    // PNG allows.
    {"TooWideForPng", 1, 0xFFFFFFFF, 1, 0x20000000, false, 16, PSF_E_RANGE,
     "Picture of 1099511627557 x 44 pixels is too large for PNG"},
    // The largest record there is: 2^28 rows of cells 2^36 - 16 pixels high,
    // just below 2^64 pixels, with seven-digit row numbers.
    {"LargestFont", 0xFFFFFFFF, 8, 0xFFFFFFFF, 0xFFFFFFFF, false, 16, PSF_E_RANGE,
     "Picture of 2705 x 18446744069683019985 pixels is too large for PNG"},
    {"NoBitmaps", 4, 8, 2, 2, false, 2, PSF_E_RANGE,
     "Font bitmaps are missing or shorter than the glyph size"},
    {"GlyphsShorterThanTheirSize", 4, 9, 2, 3, true, 2, PSF_E_RANGE,
     "Font bitmaps are missing or shorter than the glyph size"},
};

INSTANTIATE_TEST_SUITE_P(Pictures, Refused, ::testing::ValuesIn(refusals),
                         [](const auto &info) { return std::string(info.param.name); });

// A full disk fails while libpng writes (many glyphs) or only when the last
// bytes are flushed (one glyph fits in the stream's buffer).
TEST(PictureOutput, FullDiskFailsWithTheSystemText) {
  for (std::uint32_t glyphs : {1u, 512u}) {
    SCOPED_TRACE(glyphs);
    const Font font(glyphs, 8, 16);
    std::FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    char message[PSF_PICTURE_MESSAGE_SIZE];
    errno = 0;
    EXPECT_EQ(psf_picture_write(font.get(), nullptr, full, message, sizeof message), PSF_E_ERRNO);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_STREQ(message, std::strerror(ENOSPC));
    std::fclose(full);
  }
}

TEST(PictureOutput, MessageIsCutToTheCallersRoom) {
  const Font font(0, 8, 16);
  char message[8];
  EXPECT_EQ(psf_picture_write(font.get(), nullptr, stdout, message, sizeof message), PSF_E_EMPTY);
  EXPECT_STREQ(message, "Font ha");
  EXPECT_EQ(psf_picture_write(font.get(), nullptr, stdout, nullptr, 0), PSF_E_EMPTY);
}

// Every allocation, the library's and libpng's, fails in turn; each failure
// is reported as such and leaks nothing (AddressSanitizer checks at exit).
TEST(PictureMemory, EveryAllocationFailureIsReported) {
  const Font font(40, 9, 10);
  unsigned long failing = 1;
  for (;; ++failing) {
    psf_alloc_fail_at(failing);
    const auto written = picture_testing::write_picture(font.get(), nullptr);
    if (written.rc == PSF_E_OK) break;
    ASSERT_EQ(written.rc, PSF_E_NOMEM) << "allocation " << failing << ": " << written.message;
    EXPECT_EQ(written.message, "Out of memory");
  }
  psf_alloc_fail_at(0);
  EXPECT_GT(failing, 3u) << "libpng's allocations do not go through psf_malloc";
  EXPECT_FALSE(picture_testing::decode(picture_testing::write_picture(font.get(), nullptr).bytes)
                   .pixels.empty());
}

bool fits_in(const psf_file *font, std::size_t largest_allocation) {
  std::FILE *sink = std::fopen("/dev/null", "wb");
  if (sink == nullptr) return false;
  psf_alloc_limit(largest_allocation);
  const int rc = psf_picture_write(font, nullptr, sink, nullptr, 0);
  psf_alloc_limit(0);
  std::fclose(sink);
  return rc == PSF_E_OK;
}

// The smallest cap on single allocations that a font of 257 rows of cells
// needs also lets a font of 4096 rows through: the picture is never held
// whole. Both fonts have three-digit row numbers, so their pictures are
// equally wide.
TEST(PictureMemory, LargestAllocationDoesNotGrowWithTheGlyphs) {
  const Font few(16 * 256 + 1, 8, 16);
  const Font many(65536, 8, 16);
  std::size_t low = 1, high = std::size_t{1} << 26;
  ASSERT_TRUE(fits_in(few.get(), high));
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (fits_in(few.get(), middle))
      high = middle;
    else
      low = middle + 1;
  }
  const std::size_t needed = high;
  RecordProperty("largest_allocation", std::to_string(needed));
  EXPECT_TRUE(fits_in(many.get(), needed)) << "largest allocation " << needed;

  // The 65,536-glyph picture holds far more than that cap: 4096 rows of
  // cells 17 pixels high, each row at least 16 * 9 pixels wide.
  const std::size_t whole_picture_pixels = std::size_t{4096} * 17 * 16 * 9;
  EXPECT_LT(needed * 16, whole_picture_pixels);
}

}  // namespace

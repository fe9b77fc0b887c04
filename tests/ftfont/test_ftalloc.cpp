// Every allocation of a conversion and of a glyph choice made to fail in
// turn, FreeType's own included: each failure is reported as out of memory,
// leaves the caller's font as it was and leaks nothing.
#include <string>
#include <vector>

#include "ft_checks.h"
#include "psfalloc.h"

namespace ftfix {
namespace {

constexpr unsigned long sweep_limit = 20000;

struct SweepCase {
  const char *name;
  Bytes data;
  std::uint32_t height;
};

Bytes bitmaps(const psf_file &font) {
  return Bytes(font.psf_data, font.psf_data + std::size_t{font.psf_length} * font.psf_charlen);
}

// Fails each allocation that a whole read makes; a refused allocation while
// FreeType adds its modules counts as out of memory. BDF is not swept:
// FreeType 2.12's BDF driver reads through a null pointer when some of its
// own allocations fail while it parses the font.
TEST(FtAllocSweep, ReadFailsCleanlyAtEveryAllocation) {
  Font small;
  small.glyphs = {{0x41, letter_a}, {0x42, letter_b}};
  const SweepCase cases[] = {
      {"pcf", make_pcf(unicode_font()), 0},
      {"fon", make_fon({make_fnt(small, 204), make_fnt(small, 204)}), 8},
  };
  for (const SweepCase &c : cases) {
    SCOPED_TRACE(c.name);
    Outcome reference;
    psf_alloc_fail_at(0);
    read_font(c.data, reference, c.height);
    const unsigned long total = psf_alloc_count();
    ASSERT_EQ(reference.rc, PSF_E_OK) << reference.error;
    ASSERT_GT(total, 10u);  // FreeType's allocations come through the seam too
    ASSERT_LT(total, sweep_limit);
    unsigned long failures = 0;
    for (unsigned long n = 1; n <= total; ++n) {
      Outcome out;
      psf_alloc_fail_at(n);
      read_font(c.data, out, c.height);
      psf_alloc_fail_at(0);
      if (out.rc == PSF_E_OK) {
        EXPECT_EQ(bitmaps(out.font), bitmaps(reference.font)) << n;
        continue;
      }
      ++failures;
      ASSERT_EQ(out.rc, PSF_E_NOMEM) << n << ": " << out.error;
      EXPECT_EQ(out.error, "Out of memory");
      EXPECT_EQ(out.font.psf_data, nullptr);
    }
    EXPECT_GT(failures, 0u);
  }
}

TEST(FtAllocSweep, SelectionFailsCleanlyAtEveryAllocation) {
  Outcome source;
  read_font(text_bytes(make_bdf(unicode_font())), source);
  ASSERT_EQ(source.rc, PSF_E_OK) << source.error;
  unsigned long n = 1;
  for (; n < sweep_limit; ++n) {
    psfft_selection selection;
    psfft_selection_new(&selection);
    psfft_report report;
    psfft_report_init(&report, nullptr, nullptr);
    psf_file result;
    psf_file_new(&result);
    psf_alloc_fail_at(n);
    int rc = psfft_selection_parse(&selection, "U+0041-U+0300,8859-5", &report);
    if (rc == PSF_E_OK) rc = psfft_select(&source.font, &selection, 0, &result, &report);
    psf_alloc_fail_at(0);
    const std::uint32_t length = result.psf_length;
    psf_file_delete(&result);
    psfft_selection_delete(&selection);
    if (rc == PSF_E_OK) {
      EXPECT_EQ(length, 4u);
      break;
    }
    ASSERT_EQ(rc, PSF_E_NOMEM) << n;
    EXPECT_EQ(std::string(report.fr_error), "Out of memory");
    EXPECT_EQ(length, 0u);
  }
  EXPECT_LT(n, sweep_limit);
}

}  // namespace
}  // namespace ftfix

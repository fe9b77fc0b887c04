// The builder run under a failing allocator: every allocation it makes is
// made to fail in turn, and each run must end with its out-of-memory message,
// release everything (the sanitizer build checks for leaks) and write nothing,
// or, where the failure is one the writer goes around, write the same file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cnvshell.h"
#include "pagoril.h"
#include "psfalloc.h"
#include "psflib.h"
#include "testsupport.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

// A font of 256 8x8 glyphs, glyph k labelled U+00kk, written with the library.
void write_latin1_font(const std::string &path) {
  psf_file psf;
  psf_file_new(&psf);
  ASSERT_EQ(psf_file_create(&psf, 8, 8, 256, 1), PSF_E_OK);
  for (std::uint32_t k = 0; k < 256; ++k) {
    for (std::uint32_t row = 0; row < 8; ++row)
      psf.psf_data[k * 8 + row] = static_cast<std::uint8_t>(k ^ row);
    ASSERT_EQ(psf_unicode_add(&psf, static_cast<std::uint16_t>(k), k), PSF_E_OK);
  }
  std::FILE *fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(psf_file_write(&psf, fp), PSF_E_OK);
  std::fclose(fp);
  psf_file_delete(&psf);
}

struct Outcome {
  std::string message;  // empty on success
  Bytes output;
};

Outcome run_builder(std::vector<std::string> args) {
  std::vector<char *> names;
  for (std::string &arg : args)
    names.push_back(arg.data());
  const int count = static_cast<int>(names.size());
  char standard_output[] = "-";
  names.push_back(standard_output);  // the output name follows the inputs
  std::FILE *out = std::tmpfile();
  if (out == nullptr) throw std::runtime_error("no temporary file");
  testing::internal::CaptureStderr();
  const char *message = cnv_multi(count, names.data(), out);
  testing::internal::GetCapturedStderr();
  Outcome outcome;
  if (message != nullptr) outcome.message = message;
  std::rewind(out);
  for (int c; (c = std::fgetc(out)) != EOF;)
    outcome.output.push_back(static_cast<std::uint8_t>(c));
  std::fclose(out);
  return outcome;
}

class PagorilMemory : public testing::Test {
 protected:
  void SetUp() override { pagoril_reset_settings(); }
  void TearDown() override {
    psf_alloc_fail_at(0);
    pagoril_reset_settings();
  }

  // Fails each allocation of the run in turn; returns the messages seen.
  std::set<std::string> walk_failures(const std::vector<std::string> &args) {
    psf_alloc_fail_at(0);
    const Outcome good = run_builder(args);
    EXPECT_EQ(good.message, "");
    EXPECT_FALSE(good.output.empty());

    std::set<std::string> seen;
    for (unsigned long n = 1;; ++n) {
      psf_alloc_fail_at(n);
      const Outcome outcome = run_builder(args);
      const unsigned long made = psf_alloc_count();
      psf_alloc_fail_at(0);
      if (made < n) {  // the n-th allocation never came: the run is complete
        EXPECT_EQ(outcome.message, "");
        EXPECT_EQ(outcome.output, good.output);
        break;
      }
      if (outcome.message.empty()) {
        // The writer goes on without its sorting array; the fonts of one
        // codepage then keep their order, which is the sorted one here.
        EXPECT_EQ(outcome.output, good.output) << "allocation " << n;
        continue;
      }
      EXPECT_TRUE(allowed.count(outcome.message)) << "allocation " << n << ": " << outcome.message;
      EXPECT_TRUE(outcome.output.empty()) << "allocation " << n;
      seen.insert(outcome.message);
    }
    return seen;
  }

  const std::set<std::string> allowed = {
      "Out of memory adding codepage to file",
      "Out of memory adding font to codepage",
      "Out of memory adding bitmap to font",
      "Out of memory",
  };
  TempDir dir;
};

TEST_F(PagorilMemory, EachFailedAllocationEndsTheRunCleanly) {
  const std::string font = dir.file("f8.psf");
  write_latin1_font(font);
  const std::set<std::string> seen = walk_failures({"+819", font, font, "+850", font});
  EXPECT_TRUE(seen.count("Out of memory adding codepage to file"));
  EXPECT_TRUE(seen.count("Out of memory adding font to codepage"));
  EXPECT_TRUE(seen.count("Out of memory adding bitmap to font"));
  EXPECT_TRUE(seen.count("Out of memory"));  // reading the font
}

TEST_F(PagorilMemory, PoolingAndCommentFailCleanlyToo) {
  const std::string font = dir.file("f8.psf");
  write_latin1_font(font);
  std::string drfont = "drfont", comment = "comment";
  ASSERT_EQ(cnv_set_option(1, drfont.data(), nullptr), nullptr);
  ASSERT_EQ(cnv_set_option(1, comment.data(), "a comment"), nullptr);
  const std::set<std::string> seen = walk_failures({"+819", font, "+850", font});
  EXPECT_TRUE(seen.count("Out of memory"));
}

TEST_F(PagorilMemory, CompressedFontFailsCleanlyToo) {
  // zlib's own blocks and the inflated data come from the same allocator.
  const std::string font = dir.file("f8.psf");
  write_latin1_font(font);
  const Bytes plain = testsupport::read_file(font);
  const std::string compressed = dir.file("f8.psf.gz");
  gzFile gz = gzopen(compressed.c_str(), "wb9");
  ASSERT_NE(gz, nullptr);
  EXPECT_EQ(gzwrite(gz, plain.data(), static_cast<unsigned>(plain.size())),
            static_cast<int>(plain.size()));
  ASSERT_EQ(gzclose(gz), Z_OK);
  const std::set<std::string> seen = walk_failures({"+819", compressed});
  EXPECT_TRUE(seen.count("Out of memory"));
}

}  // namespace

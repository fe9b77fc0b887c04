// glyvane_convert: the reader and the PSF writer in one call, with the
// reports on the standard error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "desc_harness.h"
#include "glyvane_convert.h"

namespace {

using desc_test::TempStream;

// Runs glyvane_convert on text, with the standard error collected in err.
const char *run(const std::string &text, std::FILE *output, bool psf1, std::string *err) {
  TempStream in(text);
  TempStream sink;
  std::fflush(stderr);
  const int saved = ::dup(2);
  ::dup2(::fileno(sink.get()), 2);
  psf_file font;
  const char *message = glyvane_convert(&font, in.get(), output, psf1, false);
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  *err = sink.contents();
  EXPECT_EQ(font.psf_data, nullptr);  // left empty on every path
  return message;
}

TEST(GlyvaneConvert, WritesWhatTheReaderGives) {
  for (bool psf1 : {false, true}) {
    SCOPED_TRACE(psf1);
    TempStream out;
    std::string err;
    EXPECT_EQ(run(desc_test::kWorkedExample, out.get(), psf1, &err), nullptr);
    EXPECT_EQ(err, "");
    EXPECT_EQ(out.bytes(), desc_test::convert(desc_test::kWorkedExample, psf1).out);
  }
}

TEST(GlyvaneConvert, ReportsOnTheStandardError) {
  TempStream out;
  std::string err;
  const char *message = run(desc_test::header(1, 3, 8, 2) + "Foo: 1\n", out.get(), false, &err);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, "Invalid input format");
  EXPECT_EQ(err, "Line 8: Unknown variable name 'Foo'\n");
  EXPECT_EQ(out.contents(), "");
}

TEST(GlyvaneConvert, FailedOutputIsReported) {
  std::FILE *full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::string err;
  const char *message = run(desc_test::kWorkedExample, full, false, &err);
  std::fclose(full);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, "No space left on device");
}

}  // namespace

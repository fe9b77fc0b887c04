// Failing outputs of both programs: a full device gives the system's text
// "No space left on device" and status 1; a named regular file whose writing
// fails part way (the file-size limit makes write give EFBIG) is removed.
#include <gtest/gtest.h>

#include <filesystem>

#include "child_run.h"
#include "fixtures.h"

namespace reliability {
namespace {

using testsupport::TempDir;
using testsupport::write_file;

constexpr unsigned long kFileSizeLimit = 4096;

class OutputFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both outputs are far above the limit: 1000 glyphs of 16 bytes, and a
    // CPI file of two 256-character fonts.
    write_file(dir.file("font.txt"),
               "%PSF2\nVersion: 0\nFlags: 0\nLength: 1000\nWidth: 8\n"
               "Height: 16\n%\n");
    write_file(dir.file("f16.psf"), make_font(256, 8, 16, false));
    write_file(dir.file("f8.psf"), make_font(256, 8, 8, false));
  }

  std::vector<std::string> glyvane_args(const std::string &output) const {
    return {dir.file("font.txt"), output};
  }
  std::vector<std::string> pagoril_args(const std::string &output) const {
    return {"+437", dir.file("f16.psf"), dir.file("f8.psf"), output};
  }

  TempDir dir;
};

TEST_F(OutputFailure, FullDeviceIsReported) {
  const std::pair<const char *, std::vector<std::string>> runs[] = {
      {GLYVANE_PATH, glyvane_args("/dev/full")},
      {PAGORIL_PATH, pagoril_args("/dev/full")},
      {PAGORIL_PATH, {"--drfont", "+850", dir.file("f8.psf"), "/dev/full"}},
  };
  for (const auto &[program, args] : runs) {
    SCOPED_TRACE(program);
    const ChildResult result = run_child(program, args);
    EXPECT_FALSE(result.crashed()) << result.err;
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));  // a device is never removed
  }
}

TEST_F(OutputFailure, StandardOutputOnFullDeviceIsReported) {
  // The shell hands the converter the standard output, here the full device.
  const std::string shell = "exec \"$0\" \"$@\" >/dev/full";
  const std::pair<const char *, std::vector<std::string>> runs[] = {
      {GLYVANE_PATH, {dir.file("font.txt")}},
      {PAGORIL_PATH, {"+437", dir.file("f8.psf"), "--", "-"}},
  };
  for (const auto &[program, args] : runs) {
    SCOPED_TRACE(program);
    std::vector<std::string> sh_args = {"-c", shell, program};
    sh_args.insert(sh_args.end(), args.begin(), args.end());
    const ChildResult result = run_child("/bin/sh", sh_args);
    EXPECT_FALSE(result.crashed()) << result.err;
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
  }
}

TEST_F(OutputFailure, FileCutShortByTheSizeLimitIsRemoved) {
  const std::string output = dir.file("out");
  ChildLimits limits;
  limits.file_size = kFileSizeLimit;
  const std::pair<const char *, std::vector<std::string>> runs[] = {
      {GLYVANE_PATH, glyvane_args(output)},
      {PAGORIL_PATH, pagoril_args(output)},
      {PAGORIL_PATH, {"--nt", "+437", dir.file("f16.psf"), output}},
  };
  for (const auto &[program, args] : runs) {
    SCOPED_TRACE(program);
    const ChildResult result = run_child(program, args, "", limits);
    EXPECT_FALSE(result.crashed()) << result.err;
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(output));

    // The same run without the limit writes more than the limit allowed.
    const ChildResult unlimited = run_child(program, args);
    EXPECT_EQ(unlimited.status, 0) << unlimited.err;
    ASSERT_TRUE(std::filesystem::exists(output));
    EXPECT_GT(std::filesystem::file_size(output), kFileSizeLimit);
    std::filesystem::remove(output);
  }
}

}  // namespace
}  // namespace reliability

// The two-file shell, run as a program linked with the copying probe
// converter: option grammar, help, names, streams, failures and reports.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shelltest.h"
#include "testsupport.h"

namespace {

using Args = std::vector<std::string>;
using shelltest::read_text;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::write_file;

// Every test here runs the two-file shell linked with the copy probe, which writes its recorded
// options and then copies its input.
const std::string probe = PROBE_COPY_PATH;

// cwd defaults to the test process's folder, so most tests pass full paths from dir.
RunResult run(const Args &args, const std::string &input = "", const std::string &cwd = "") {
  return testsupport::run_program(probe, args, input, cwd, "probe");
}

class CnvShell : public testing::Test {
 protected:
  // Each test starts with in holding "data\n". in and out come after dir, so their initialisers
  // see a built dir.
  CnvShell() { write_file(in, "data\n"); }

  TempDir dir;
  const std::string in = dir.file("in");
  const std::string out = dir.file("out");
};

TEST_F(CnvShell, HelpSwitchesPrintHelpAndEndTheScan) {
  const std::vector<Args> cases = {
      {"-H"},    {"/h"},    {"-?"},         {"/?"},         {"--HELP"},
      {"-help"}, {"/HELP"}, {"--hElP", in}, {"-h", "-bad"}, {"-x", in, out, "/?", "missing"},
  };
  for (const Args &args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Usage: probe [options] names\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST_F(CnvShell, OptionsReachTheConverterSplitAtTheFirstEquals) {
  // With the dashes and the equals sign, the argument is 120003 bytes, under that limit.
  const std::string long_name(60000, 'n');  // one argument holds at most 128 KiB
  const std::string long_value(60000, 'v');
  struct Case {
    Args args;
    std::string recorded;
  };
  // The split is at the first '=': "b=c" stays one value. "--PSF1=" gives an empty value, shown as
  // []. "---x" loses only two dashes. Letter case is kept.
  const std::vector<Case> cases = {
      {{"--h"}, "option 1 [h]\n"},
      {{"-hh", "/H2"}, "option 0 [hh]\noption 0 [H2]\n"},
      {{"--psf1=x"}, "option 1 [psf1] [x]\n"},
      {{"/a=b=c"}, "option 0 [a] [b=c]\n"},
      {{"--=x"}, "option 1 [] [x]\n"},
      {{"--PSF1="}, "option 1 [PSF1] []\n"},
      {{"/"}, "option 0 []\n"},
      {{"---x"}, "option 1 [-x]\n"},
      {{"/a=b/c"}, "option 0 [a] [b/c]\n"},
      {{"--" + long_name + "=" + long_value},
       "option 1 [" + long_name + "] [" + long_value + "]\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.front().substr(0, 20));
    // With no names the probe copies standard input to standard output after the option lines.
    const RunResult r = run(c.args, "input");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.recorded + "input");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CnvShell, RefusedOptionEndsTheRunBeforeAnyFileIsOpened) {
  // A refusal comes before out is created, even when out is named, and before a later -h.
  for (const Args &args : {Args{"-bad"}, Args{in, out, "--bad=1"}, Args{"/bad", "-h"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "probe: Refused option 'bad'\n");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST_F(CnvShell, ArgumentsAfterDoubleDashAreFileNames) {
  write_file(dir.file("-in"), "dash\n");
  // Running in dir makes "-in" and "-out" relative names. After "--", "-h" is a file name and
  // fails to open.
  RunResult r = run({"--", "-in", "-out"}, "", dir.path().string());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_text(dir.file("-out")), "dash\n");

  r = run({"--", "-h"}, "", dir.path().string());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "-h: No such file or directory\n");

  r = run({"--", "/cftest-no-such-file"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "/cftest-no-such-file: No such file or directory\n");
}

TEST_F(CnvShell, AbsolutePathsAreFileNamesEvenWithEquals) {
  const std::string odd = dir.file("a=b");
  write_file(odd, "odd\n");
  // dir.file gives a path starting with '/' that also holds '='. The test expects it taken as the
  // input, while "/a=b/c", with its '=' before any second slash, is an option.
  const RunResult r = run({odd, out});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_text(out), "odd\n");
}

// Names after the second are each ignored with a warning, in order. The option -c placed after
// them is still recorded.
TEST_F(CnvShell, NamesSelectFilesOrStandardStreams) {
  const std::string warning = "probe: This program takes two filenames, so '%' is ignored.\n";
  auto warn = [&](const std::string &name) {
    std::string text = warning;
    // The name replaces the '%' placeholder in the warning template.
    return text.replace(text.find('%'), 1, name);
  };
  struct Case {
    Args args;
    std::string out_text;   // standard output
    std::string file_text;  // the output file, empty when none is made
    std::string err;
  };
  const std::vector<Case> cases = {
      {{}, "stdin\n", "", ""},
      {{in}, "data\n", "", ""},
      {{in, out}, "", "data\n", ""},
      {{"-a", in, "-b", out}, "", "option 0 [a]\noption 0 [b]\ndata\n", ""},
      {{in, out, "x", "-c", "y"}, "", "option 0 [c]\ndata\n", warn("x") + warn("y")},
      {{"-"}, "stdin\n", "", ""},
      {{"-", out}, "", "stdin\n", ""},
      {{in, "-"}, "data\n", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::filesystem::remove(out);
    const RunResult r = run(c.args, "stdin\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out_text);
    EXPECT_EQ(r.err, c.err);
    if (c.file_text.empty()) {
      EXPECT_FALSE(std::filesystem::exists(out));
    } else {
      EXPECT_EQ(read_text(out), c.file_text);
    }
  }
}

// The probe writes the copy and then reports failure. A missing out is not created, and an
// existing one keeps its old text.
TEST_F(CnvShell, FailedConversionLeavesTheNamedOutputAsItWasAndReportsOnce) {
  write_file(in, "FAIL\n");
  RunResult r = run({in, out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "probe: Conversion failed\n");
  EXPECT_FALSE(std::filesystem::exists(out));

  write_file(out, "old contents\n");
  r = run({in, out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_text(out), "old contents\n");
  // The two entries are in and out.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2)
      << "no temporary file is left";

  r = run({}, "FAIL");
  EXPECT_EQ(r.status, 1);
  // When the output is standard output, the copied text has already gone out before the failure.
  EXPECT_EQ(r.out, "FAIL");
  EXPECT_EQ(r.err, "probe: Conversion failed\n");
}

TEST_F(CnvShell, FilesThatCannotBeOpenedAreReportedWithTheSystemText) {
  const std::string missing = dir.file("missing");
  RunResult r = run({missing, out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, missing + ": No such file or directory\n");
  // A missing input leaves out uncreated.
  EXPECT_FALSE(std::filesystem::exists(out));

  const std::string unreachable = dir.file("no-folder/out");
  r = run({in, unreachable});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, unreachable + ": No such file or directory\n");
}

TEST_F(CnvShell, EmptyInvocationNameLeavesTheDefaultName) {
  RunResult r = shelltest::run_unnamed(probe, {"-bad"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "COPYPROBE: Refused option 'bad'\n");

  // cnv_help builds on cnv_progname, so "Usage: COPYPROBE" shows that the default name stays when
  // argv[0] is empty.
  r = shelltest::run_unnamed(probe, {"/?"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Usage: COPYPROBE [options] names\n");

  r = shelltest::run_unnamed(probe, {}, "FAIL");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "COPYPROBE: Conversion failed\n");
}

// A run without one of its options would do something else than asked.
TEST_F(CnvShell, OptionWithoutMemoryEndsTheRun) {
  // failat=1 starves the first copy of the next option, failat=2 the second.
  for (const char *fail_at : {"1", "2"}) {
    SCOPED_TRACE(fail_at);
    const RunResult r = run({std::string("--failat=") + fail_at, "-x=1", "-y", in, out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "probe: Out of memory while parsing arguments.\n");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST_F(CnvShell, OutputThatCannotBeCompletedIsAFailure) {
  RunResult r = run({in, "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "/dev/full: No space left on device\n");
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

  r = shelltest::run_to_full_device(probe, "probe", {in});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "probe: No space left on device\n");

  // Nothing written, nothing lost.
  r = shelltest::run_to_full_device(probe, "probe", {});
  // Without names the input is the empty standard input, so nothing is written and no write can
  // fail.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");

  // A converter's own failure is the one reported.
  write_file(in, "FAIL\n");
  // When the converter fails on the FAIL input, that failure is the one reported, not the write
  // error on /dev/full.
  r = run({in, "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "probe: Conversion failed\n");
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST_F(CnvShell, VersionNamesTheProgram) {
  // Only the last part of "/x/probe" appears, and --version ends the scan before -bad.
  const RunResult r = testsupport::run_program(probe, {"--version", "-bad"}, "", "", "/x/probe");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "probe " PSF_TOOLKIT_VERSION "\n");
}

// A successful run replaces the file behind the name, keeping what made it
// that file: the links that lead to it and its permission bits.
TEST_F(CnvShell, OutputReplacesTheFileBehindLinksAndKeepsItsPermissions) {
  namespace fs = std::filesystem;
  fs::create_directory(dir.file("real"));
  const std::string target = dir.file("real/font");
  write_file(target, "old\n");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A relative link, dir/link, leads to real/font, whose permissions are 0640.
  fs::create_symlink("real/font", dir.file("link"));

  const RunResult r = run({in, dir.file("link")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir.file("link")));
  EXPECT_EQ(read_text(target), "data\n");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // real holds only font afterwards, so no temporary file is left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("real")), {}), 1);

  // A new file gets what fopen would give it under the umask.
  const mode_t mask = umask(0);
  umask(mask);
  const RunResult fresh = run({in, out});
  EXPECT_EQ(fresh.status, 0);
  // For example, under umask 022 the new file is 0644.
  EXPECT_EQ(static_cast<mode_t>(fs::status(out).permissions() & fs::perms::all), 0666 & ~mask);
}

TEST_F(CnvShell, KilledRunLeavesTheOldFileAndNoTemporaryOne) {
  write_file(out, "old\n");
  // The probe waits for the end of its standard input; the kill comes first.
  testsupport::run_program("/bin/bash", {"-c",
                                         "sleep 3 2>/dev/null | \"$0\" - \"$1\" & p=$!; "
                                         "sleep 0.3; kill -TERM $p; wait $p; exit 0",
                                         probe, out});
  EXPECT_EQ(read_text(out), "old\n");
  // Only in and out remain.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

}  // namespace

// The multi-file shell, run as a program linked with the listing probe
// converter: names, list files, the name array, streams and failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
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

// Every test here runs this binary: the multi-file shell linked with the listing probe, which
// echoes options and input names.
const std::string probe = PROBE_LIST_PATH;

class CnvMulti : public testing::Test {
 protected:
  // Runs the probe in the test's folder, so relative names land there.
  RunResult run(const Args &args, const std::string &input = "") {
    // argv[0] is "probe", which is why the expected messages start with "probe: ". The working
    // folder is dir, so relative names such as "out" or "f3" are created inside the temporary
    // folder.
    return testsupport::run_program(probe, args, input, dir.path().string(), "probe");
  }

  // Writes a list file and returns the argument that names it.
  std::string list(const std::string &text, const std::string &name = "list") {
    write_file(dir.file(name), text);
    // The "@" prefix marks a list file. The full path makes it independent of the working folder.
    return "@" + dir.file(name);
  }

  // dir must be declared before out: out's initialiser calls dir.file, and members are built in
  // declaration order.
  TempDir dir;
  const std::string out = dir.file("out");
};

// The probe prints every input name it gets, one per line. For example, no arguments gives "-\n",
// meaning the single input is the standard input. "-x" and "/y=1" become option lines, but only
// until "--". "/usr/share/fonts/a.psf" is a name, while "/k=v/w" is an option whose value is
// "v/w".
TEST_F(CnvMulti, LastNameIsTheOutputAndTheOthersReachTheConverterInOrder) {
  struct Case {
    Args args;
    std::string out_text;                  // standard output
    std::optional<std::string> file_text;  // the file "out"
  };
  const std::vector<Case> cases = {
      {{}, "-\n", std::nullopt},
      {{"a"}, "a\n", std::nullopt},
      {{"a", "-"}, "a\n", std::nullopt},
      {{"a", "--", "-"}, "a\n", std::nullopt},
      {{"-", "--", "-"}, "-\n", std::nullopt},
      {{"-", "out"}, "", "-\n"},
      {{"a", "b", "out"}, "", "a\nb\n"},
      {{"-x", "a", "/y=1", "out"}, "", "option 0 [x]\noption 0 [y] [1]\na\n"},
      {{"--", "-x", "/x", "-h", "out"}, "", "-x\n/x\n-h\n"},
      {{"/usr/share/fonts/a.psf", "/k=v/w", "out"},
       "",
       "option 0 [k] [v/w]\n/usr/share/fonts/a.psf\n"},
      {{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "out"},
       "",
       "a1\na2\na3\na4\na5\na6\na7\na8\na9\na10\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Removing out first keeps a file left by an earlier case from passing or failing this case's
    // checks.
    std::filesystem::remove(out);
    // The listing probe never reads its standard input. A name "-" therefore reaches it only as
    // text.
    const RunResult r = run(c.args, "ignored");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out_text);
    if (c.file_text) {
      EXPECT_EQ(read_text(out), *c.file_text);
    } else {
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

// Help ends the scan: "@missing" after it is never opened, and "out" is never made. A refused
// option likewise wins over the later -h and exits with status 1.
TEST_F(CnvMulti, HelpAndRefusedOptionsEndTheScanBeforeTheOutputIsMade) {
  RunResult r = run({"a", "out", "--Help", "@missing"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Usage: probe [options] names\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(std::filesystem::exists(out));

  r = run({"a", "out", "/bad=x", "-h"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "probe: Refused option 'bad'\n");
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CnvMulti, ListFilesAddTheirNamesInPlace) {
  std::string long_line = std::string(505, 'p') + " qrstuvwxyz";
  // long_line is 600 characters: 505 p's, a blank, "qrstuvwxyz", padding, then "gone". Only the
  // first 511 characters of a line count (505 + 1 + 5), so the expected pieces are the p's and
  // "qrstu", and "gone" is dropped.
  long_line += std::string(600 - long_line.size() - 4, ' ') + "gone";
  struct Case {
    const char *what;
    std::string text;
    std::string names;
  };
  // The other cases expect these rules. A piece beginning with 0x1a is left out, but a 0x1a inside
  // a piece stays. A NUL ends the text of its line. A 512th character is cut off.
  const std::vector<Case> cases = {
      {"lines", "b c\nd\n", "b\nc\nd\n"},
      {"blanks and tabs", "  b\t\tc  \n\n \t \nd", "b\nc\nd\n"},
      {"CR LF line ends", "b c\r\n\r\nd\r\n", "b\nc\nd\n"},
      {"empty", "", ""},
      {"DOS end mark", "b\n\x1a", "b\n"},
      {"DOS end mark leads a piece", "\x1axyz b y\x1a\n", "b\ny\x1a\n"},
      {"option-like pieces", "-x /y @z -- -h", "-x\n/y\n@z\n--\n-h\n"},
      {"600 characters", long_line + "\nnext\n", std::string(505, 'p') + "\nqrstu\nnext\n"},
      {"511 characters", std::string(511, 'a') + "\nb\n", std::string(511, 'a') + "\nb\n"},
      {"512 characters", std::string(512, 'a') + "\nb", std::string(511, 'a') + "\nb\n"},
      {"unended long line", std::string(9000, 'a'), std::string(511, 'a') + "\n"},
      {"NUL ends the line's text", std::string("b\0c d\n\0e\nf\n", 11), "b\nf\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Placing the list between "first" and "last" shows that its names are spliced in at its own
    // position.
    const RunResult r = run({"first", list(c.text), "last", "out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_text(out), "first\n" + c.names + "last\n");
  }
}

TEST_F(CnvMulti, ListFileCanNameTheOutput) {
  // Names from a list count for the last-name rule: f3, the final piece, becomes the output file.
  const RunResult r = run({"a", list("f1 f2\nf3\n")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_text(dir.file("f3")), "a\nf1\nf2\n");
}

TEST_F(CnvMulti, ListFileAfterDoubleDashIsStillAListFile) {
  const RunResult r = run({"--", "-x", list("b"), "out"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_text(out), "-x\nb\n");
}

// folder_is_empty proves that neither the output nor any temporary file was made before the
// failure.
TEST_F(CnvMulti, FilesThatCannotBeOpenedEndTheRun) {
  const std::string missing = dir.file("missing");
  RunResult r = run({"a", "@" + missing, "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, missing + ": No such file or directory\n");
  EXPECT_TRUE(shelltest::folder_is_empty(dir));

  // A bare "@" names the empty path, so the report has nothing before the colon.
  r = run({"a", "@"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, ": No such file or directory\n");

  // A folder opens for reading but gives no lines; its names are not lost quietly.
  r = run({"a", "@" + dir.path().string(), "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, dir.path().string() + ": Is a directory\n");
  EXPECT_TRUE(shelltest::folder_is_empty(dir));

  r = run({"a", "no-folder/out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "no-folder/out: No such file or directory\n");
}

TEST_F(CnvMulti, FailedConversionKeepsTheNamedOutputAsItWasAndReportsOnce) {
  // FAIL is echoed first, then the probe returns "Listing failed".
  RunResult r = run({"a", "FAIL", "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(out));

  write_file(out, "old contents\n");
  r = run({"a", "FAIL", "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "probe: Listing failed\n");
  EXPECT_EQ(read_text(out), "old contents\n");
  // Only "out" remains in dir, so no temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // With standard output as the output, the echoed name has already been written when the failure
  // comes. The error is still printed once.
  r = run({"FAIL"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "FAIL\n");
  EXPECT_EQ(r.err, "probe: Listing failed\n");
}

TEST_F(CnvMulti, EmptyInvocationNameLeavesTheDefaultName) {
  // With an empty argv[0], messages fall back to cnv_progname, "LISTPROBE".
  RunResult r = shelltest::run_unnamed(probe, {"-bad"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "LISTPROBE: Refused option 'bad'\n");

  r = shelltest::run_unnamed(probe, {"FAIL"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "LISTPROBE: Listing failed\n");
}

TEST_F(CnvMulti, NameArrayGrowsWhenItFills) {
  // The allocation after failat=N that fails is the N-th growth: from 10 to
  // 20 entries when the tenth name is stored, to 40 at the twentieth.
  struct Case {
    const char *fail_at;
    int names;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"1", 9, false}, {"1", 10, true}, {"2", 19, false}, {"2", 20, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fail_at) + " " + std::to_string(c.names));
    Args args{std::string("--failat=") + c.fail_at};
    for (int i = 1; i <= c.names; ++i)
      args.push_back("n" + std::to_string(i));
    const RunResult r = run(args);
    EXPECT_EQ(r.status, c.fails ? 1 : 0);
    // This message has no "probe: " prefix, unlike the one for the parsing failure below.
    EXPECT_EQ(r.err, c.fails ? "Out of memory building argument list\n" : "");
    EXPECT_EQ(std::filesystem::exists(dir.file("n" + std::to_string(c.names))), !c.fails);
    std::filesystem::remove(dir.file("n" + std::to_string(c.names)));
  }
}

TEST_F(CnvMulti, OutOfMemoryWhileTakingArguments) {
  const std::string names = list("b c\n");
  // The first and the second allocation after failat each fail while the list's names are being
  // added.
  RunResult r = run({"--failat=1", names, "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Out of memory building argument list\n");
  EXPECT_FALSE(std::filesystem::exists(out));

  r = run({"--failat=2", names, "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Out of memory building argument list\n");

  // Starving the copy of option -x gives the parsing message, and nothing is written.
  r = run({"--failat=1", "-x", "a"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "probe: Out of memory while parsing arguments.\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(CnvMulti, OutputThatCannotBeCompletedIsAFailure) {
  RunResult r = run({"a", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "/dev/full: No space left on device\n");
  // The device is still a character file, so the run never replaced it with a regular file.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

  // Here it is standard output that lands on /dev/full, so the report names the program, not a
  // file.
  r = shelltest::run_to_full_device(probe, "probe", {"a"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "probe: No space left on device\n");
}

TEST_F(CnvMulti, ListFileNamedAsTheOutputIsRefusedAndKept) {
  const std::string names = list("a b\n");
  // names.substr(1) drops the "@", so the list file is also the last name. The run is refused and
  // the list left intact.
  const RunResult r = run({"x", names, names.substr(1)});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "probe: Refusing to overwrite " + names.substr(1) +
                       ", which this run reads as a list file: the last name is the file to write "
                       "(give - as the last name to write to the standard output)\n");
  EXPECT_EQ(read_text(names.substr(1)), "a b\n");
}

TEST_F(CnvMulti, RunWithoutOutputTakesEveryNameAsInput) {
  // --listonly makes cnv_has_output false, so "out" is passed on as an input name. The "1" marks
  // the two-dash form.
  const RunResult r = run({"--listonly", "a", "out"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "option 1 [listonly]\na\nout\n");
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace

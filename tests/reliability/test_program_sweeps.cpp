// Whole-program allocation sweeps: test builds of glyvane and pagoril make
// allocation n of the library's seam fail, for n = 1, 2, ... until a run no
// longer reaches allocation n. Each run either fails cleanly (a message,
// status 1, no output file left) or, where the program may go on without the
// memory (an option dropped, the writer's sort array), succeeds. Allocations
// of the front ends' standard containers do not pass through the seam.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../ftfont/ft_fixtures.h"
#include "child_run.h"
#include "fixtures.h"

namespace reliability {
namespace {

using testsupport::TempDir;
using testsupport::write_file;

constexpr unsigned long kMaxAllocations = 5000;  // a loop that never ends is a fault too

struct Sweep {
  std::string program;
  std::vector<std::string> args;
  std::string input;   // fed on the standard input
  std::string output;  // the named output file; empty for the standard output
  std::string cwd;
  // Texts on the standard error that show the run went on without the
  // memory, as the program may (a dropped option, a codepage without its
  // mapping file).
  std::vector<std::string> went_on;
};

struct SweepRun {
  ChildResult result;
  unsigned long allocations = 0;  // allocations the run made
  bool output_exists = false;
  testsupport::Bytes output;
};

SweepRun run_failing(const Sweep &sweep, unsigned long n, const std::string &count_file) {
  if (!sweep.output.empty()) std::filesystem::remove(sweep.output);
  ChildLimits limits;
  limits.env = {{"PSF_TEST_FAIL_ALLOC", std::to_string(n)}, {"PSF_TEST_ALLOC_COUNT", count_file}};
  limits.cwd = sweep.cwd;
  SweepRun run;
  run.result = run_child(sweep.program, sweep.args, sweep.input, limits);
  std::ifstream(count_file) >> run.allocations;
  if (sweep.output.empty()) {
    run.output_exists = !run.result.out.empty();
    run.output = testsupport::to_bytes(run.result.out);
  } else if (std::filesystem::exists(sweep.output)) {
    run.output_exists = true;
    run.output = testsupport::read_file(sweep.output);
  }
  return run;
}

bool went_on(const Sweep &sweep, const std::string &err) {
  for (const std::string &text : sweep.went_on)
    if (err.find(text) != std::string::npos) return true;
  return false;
}

// Runs the sweep; returns the number of allocation points it failed.
unsigned long sweep_program(const Sweep &sweep) {
  TempDir scratch;
  const std::string count_file = scratch.file("count");
  const SweepRun good = run_failing(sweep, 0, count_file);
  EXPECT_EQ(good.result.status, 0) << good.result.err;
  EXPECT_TRUE(good.output_exists);

  unsigned long n = 1;
  for (; n <= kMaxAllocations; ++n) {
    SCOPED_TRACE("failing allocation " + std::to_string(n));
    const SweepRun run = run_failing(sweep, n, count_file);
    EXPECT_FALSE(run.result.crashed()) << run.result.err;
    if (run.allocations < n) {  // never reached: the complete run again
      EXPECT_EQ(run.result.status, 0) << run.result.err;
      EXPECT_EQ(run.output, good.output);
      break;
    }
    if (run.result.status == 0) {
      // Without the memory the run went on as it reported, or it needed none
      // of it for its result.
      EXPECT_TRUE(run.output_exists);
      if (!went_on(sweep, run.result.err)) {
        EXPECT_EQ(run.output, good.output) << run.result.err;
      }
      continue;
    }
    EXPECT_EQ(run.result.status, 1) << run.result.err;
    if (!sweep.output.empty()) {
      EXPECT_FALSE(run.output_exists) << run.result.err;
    }
    EXPECT_NE(run.result.err.find("Out of memory"), std::string::npos) << run.result.err;
  }
  EXPECT_LE(n, kMaxAllocations);
  return n - 1;
}

class ProgramSweep : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(ProgramSweep, GlyvaneFailsCleanlyAtEveryAllocation) {
  write_file(dir.file("font.txt"), small_description(40));
  for (const std::vector<std::string> &options :
       std::vector<std::vector<std::string>>{{}, {"--psf1"}, {"--psf1", "--psf2"}}) {
    Sweep sweep{GLYVANE_FAILING_PATH, options, "", dir.file("font.psf"), "", {}};
    sweep.args.push_back(dir.file("font.txt"));
    sweep.args.push_back(sweep.output);
    const unsigned long points = sweep_program(sweep);
    // The option copies, the line block, the bitmaps, directory slots and
    // node blocks, the working bitmap.
    EXPECT_GE(points, 8u + 2 * options.size());
    std::string label;
    for (const std::string &option : options)
      label += " " + option;
    std::printf("glyvane%s: %lu allocation points\n", label.c_str(), points);
  }
}

TEST_F(ProgramSweep, GlyvaneBetweenStandardStreams) {
  const Sweep sweep{GLYVANE_FAILING_PATH, {}, small_description(2), "", "", {}};
  const unsigned long points = sweep_program(sweep);
  EXPECT_GE(points, 4u);
  std::printf("glyvane standard streams: %lu allocation points\n", points);
}

// Every input format and every output of glyvane: each run either fails with
// "Out of memory" and leaves no output, or writes what the complete run does.
TEST_F(ProgramSweep, GlyvaneDirectionsFailCleanlyAtEveryAllocation) {
  const testsupport::Bytes font = make_font(300, 12, 10, true, false, 0x20);
  write_file(dir.file("f.psf"), font);
  write_file(dir.file("f.psf.gz"), testsupport::gzip(font));
  write_file(dir.file("f.pcf"), ftfix::make_pcf(ftfix::unicode_font()));
  write_file(dir.file("f8.psf"), make_font(256, 8, 8, true, false, 0x20));
  ASSERT_EQ(testsupport::run_program(PAGORIL_PATH,
                                     {"--quiet", "+437", dir.file("f8.psf"), dir.file("f.cpi")})
                .status,
            0);
  const std::vector<std::vector<std::string>> runs = {
      {"--text", "f.psf"},
      {"--png", "f.psf.gz"},
      {"--codepage=850", "--psf1", "f.psf"},
      {"--glyphs=U+0020-U+007E,437", "f.psf"},
      {"--codepage=437", "f.cpi"},
      {"f.pcf"},
  };
  for (const std::vector<std::string> &args : runs) {
    Sweep sweep{GLYVANE_FAILING_PATH, args, "", dir.file("out"), dir.path().string(), {}};
    sweep.args.push_back("out");
    const unsigned long points = sweep_program(sweep);
    EXPECT_GE(points, 3u);
    std::printf("glyvane %s: %lu allocation points\n", args.front().c_str(), points);
  }
}

TEST_F(ProgramSweep, PagorilFailsCleanlyAtEveryAllocation) {
  write_file(dir.file("f16.psf"), make_font(256, 8, 16, true, false, 0x20));
  write_file(dir.file("f8.psf"), make_font(300, 8, 8, true, false, 0x20));
  write_file(dir.file("map.txt"), std::string("0x00-0xff idem\n0x41 U+0041 U*00C0\n"));
  const std::string output = dir.file("out.cpi");
  // The fonts come in the writer's order of each layout, so that a writer
  // that goes on without its sorting array (it may) writes the same file.
  const std::pair<const char *, const char *> layouts[] = {{"--drfont", "f8.psf\tf16.psf\n"},
                                                           {"--nt", "f16.psf f8.psf\n"}};
  for (const auto &[layout, fonts] : layouts) {
    write_file(dir.file("fonts.lst"), std::string(fonts));
    Sweep sweep{PAGORIL_FAILING_PATH, {layout}, "", output, dir.path().string(), {}};
    for (const char *arg : {"--comment=reliability", "+437", "@fonts.lst", "+850=./map.txt"})
      sweep.args.push_back(arg);
    sweep.args.push_back("@fonts.lst");
    sweep.args.push_back(output);
    const unsigned long points = sweep_program(sweep);
    EXPECT_GE(points, 10u);
    std::printf("pagoril %s: %lu allocation points\n", layout, points);
  }
}

}  // namespace
}  // namespace reliability

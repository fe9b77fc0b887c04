// Loading text map files: code fields and ranges, the precedence of the
// items, comments, CR LF line ends, long lines and the exact error reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapping_testing.h"
#include "mappings_internal.h"
#include "psfalloc.h"
#include "testsupport.h"

namespace {

using maptest::all_lists;
using maptest::list_of;
using maptest::Values;
using testsupport::TempDir;

constexpr std::uint32_t END = PSF_MAP_END;
constexpr std::uint32_t SEC = PSF_MAP_SECONDARY;

class TextMapFile : public testing::Test {
 protected:
  // Writes text as a map file and loads it; what it printed goes to err_.
  psf_mapping *load(const std::string &text, const std::string &name = "map.txt") {
    path_ = dir_.file(name);
    testsupport::write_file(path_, text);
    testing::internal::CaptureStderr();
    psf_mapping *map = psf_load_uni(path_.c_str(), name.c_str());
    err_ = testing::internal::GetCapturedStderr();
    return map;
  }

  // The report for a line in error.
  std::string report(int line, const std::string &second) const {
    return path_ + ": File format error on line " + std::to_string(line) + "\n" + second + "\n";
  }

  TempDir dir_;
  std::string path_;
  std::string err_;
};

struct ListCase {
  const char *text;
  unsigned code;
  Values list;
};

const ListCase list_cases[] = {
    {"0x41\n", 0x41, {END}},
    {"0x41 U+0391\n", 0x42, {END}},
    {"0x41 U+0391\n", 0x41, {0x391, END}},
    {"0x41 u+391 U+392 u+0393\n", 0x41, {0x391, 0x392, 0x393, END}},
    {"0x41 idem U+0391\n", 0x41, {0x41, END}},
    {"0x41 IdEm\n", 0x41, {0x41, END}},
    {"0x41 0x391 U+0041\n", 0x41, {0x391, END}},
    {"0x41 0X391 U+0041\n", 0x41, {0x391, END}},
    {"0x41 0x391 0x392\n", 0x41, {0x391, END}},
    {"0x41 U+0041 U*00C0 U*00C1\n", 0x41, {0x41, SEC, 0xC0, 0xC1, END}},
    {"0x41 U*00C0 U+0041\n", 0x41, {0x41, END}},
    {"0x41 U*00C0 U+0041 u*c1\n", 0x41, {0x41, SEC, 0xC1, END}},
    {"0x41 u*c0 idem\n", 0x41, {0x41, SEC, 0xC0, END}},
    {"0x41 u*c0 0x42\n", 0x41, {0x42, SEC, 0xC0, END}},
    {"0x41 U*00C0\n", 0x41, {SEC, 0xC0, END}},
    {"0x41\t \tU+20AC\n", 0x41, {0x20AC, END}},
    {"0x41 U+FFFF U+42\n", 0x41, {END}},              // a written terminator ends the list
    {"0x41 U+1FFFF U+42\n", 0x41, {SEC, 0x42, END}},  // and a written marker divides it
    {"0x41 U+0000\n", 0x41, {0, END}},
    {"0x41 U+ffffffff\n", 0x41, {0xFFFFFFFF, END}},
    {"0x0041junk U+5\n", 0x41, {5, END}},  // behind the number the field is not read
    {"0x4a-0x4Bz U+5\n", 0x4B, {5, END}},
    {"0xff U+5\n", 0xFF, {5, END}},
    {"0x41 U+1\n0x41 U+2\n", 0x41, {2, END}},  // the last line wins
    {"0x40-0x42 U+1\n0x41 U+2\n", 0x42, {1, END}},
    {"0x40-0x100000000 U+7\n", 0xFF, {7, END}},  // a huge code lies above 255
    {"0x41 U+1 # U+2\n", 0x41, {1, END}},
    {"0x41 U+1#U+2\n", 0x41, {1, END}},
};

TEST_F(TextMapFile, Lists) {
  for (const ListCase &c : list_cases) {
    SCOPED_TRACE(c.text);
    psf_mapping *map = load(c.text);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(err_, "");
    EXPECT_EQ(list_of(map, c.code), c.list);
  }
}

// Lines that name no code up to 255 give nothing, and their items are never
// read.
TEST_F(TextMapFile, LinesWithoutCodesBelow256) {
  for (const char *text : {"0x100 U+41\n", "0x42-0x41 U+41\n", "0x-1-0x5 U+41\n", "0x100 U+zz\n",
                           "0x1000000000 U*\n", "", "\n\n# only comments\n \t \n"}) {
    SCOPED_TRACE(text);
    psf_mapping *map = load(text);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(err_, "");
    for (unsigned code = 0; code < 256; ++code) {
      EXPECT_EQ(map->pm_lists[code], map->pm_lists[0]);
      EXPECT_EQ(list_of(map, code), (Values{END}));
    }
  }
}

TEST_F(TextMapFile, RangeGivesEachCodeItsOwnList) {
  psf_mapping *map = load("0x80-0x9f U+0020\n");
  ASSERT_NE(map, nullptr);
  for (unsigned code = 0x80; code <= 0x9F; ++code) {
    EXPECT_EQ(list_of(map, code), (Values{0x20, END}));
    if (code > 0x80) {
      EXPECT_NE(map->pm_lists[code], map->pm_lists[code - 1]);
    }
  }
  EXPECT_EQ(list_of(map, 0x7F), (Values{END}));
  EXPECT_EQ(list_of(map, 0xA0), (Values{END}));
}

TEST_F(TextMapFile, RangePastTheLastCodeIsCut) {
  psf_mapping *map = load("0xf0-0x10f idem\n");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(err_, "");
  for (unsigned code = 0xF0; code <= 0xFF; ++code)
    EXPECT_EQ(list_of(map, code), (Values{code, END}));
  EXPECT_EQ(list_of(map, 0xEF), (Values{END}));
}

TEST_F(TextMapFile, UnnamedCodesShareTheFirstEmptyList) {
  psf_mapping *map = load("0x10 U+1\n0x20 U+2\n");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->pm_lists[0], cp_values(map));
  EXPECT_EQ(map->pm_lists[0xFF], cp_values(map));
  EXPECT_EQ(map->pm_lists[0x10], cp_values(map) + 1);
  EXPECT_EQ(map->pm_lists[0x20], cp_values(map) + 3);
}

struct ErrorCase {
  const char *text;
  int line;
  const char *second;
};

const ErrorCase error_cases[] = {
    {" 0x41 U+41\n", 1, "Line does not start with a '0'."},
    {"\t0x41 U+41\n", 1, "Line does not start with a '0'."},
    {"x41 U+41\n", 1, "Line does not start with a '0'."},
    {"0X41 U+41\n", 1, "Character range not formed 0xnn or 0xnn-0xnn."},
    {"0x U+41\n", 1, "Character range not formed 0xnn or 0xnn-0xnn."},
    {"0xg1 U+41\n", 1, "Character range not formed 0xnn or 0xnn-0xnn."},
    {"041 U+41\n", 1, "Character range not formed 0xnn or 0xnn-0xnn."},
    {"0x41- U+41\n", 1, "Character range not formed 0xnn or 0xnn-0xnn."},
    {"0x41-42 U+41\n", 1, "Character range not formed 0xnn or 0xnn-0xnn."},
    {"0x41-0x U+41\n", 1, "Character range not formed 0xnn or 0xnn-0xnn."},
    {"0x41x-0x42 U+41\n", 1, "Character range not formed 0xnn or 0xnn-0xnn."},
    {"0x-1 U+41\n", 1, "Character range not formed 0xnn or 0xnn-0xnn."},  // a sign needs a range
    {"0x41 0xZZ U+41\n", 1, "'0xzz u+41' starts 0x but is not a hex number."},
    {"0x41 0x100000000\n", 1,
     "'0x100000000' is too large: a value has at most 32 bits (0xffffffff)."},
    {"0x41 U+\n", 1, "'u+' starts with U+ but is not a hex number."},
    {"0x41 U+41 U+ZZ U+42\n", 1, "'u+zz u+42' starts with U+ but is not a hex number."},
    {"0x41 U+123456789\n", 1,
     "'u+123456789' is too large: a value has at most 32 bits (0xffffffff)."},
    {"0x41 U+41 U*\n", 1, "'u*' starts with U* but is not a hex number."},
    {"0x41 U+41 U*C0 U*1FFFFFFFF\n", 1,
     "'u*1ffffffff' is too large: a value has at most 32 bits (0xffffffff)."},
    {"0x41 idem U*x\n", 1, "'u*x' starts with U* but is not a hex number."},
    {"# heading\n\n0x41 U+41\n \t\n0x42 U+\n0x43 U+\n", 5,
     "'u+' starts with U+ but is not a hex number."},
    {"0x41 U+41\nU+42\n", 2, "Line does not start with a '0'."},
};

TEST_F(TextMapFile, ErrorReports) {
  for (const ErrorCase &c : error_cases) {
    SCOPED_TRACE(c.text);
    const int slot = cp_free_slot();
    EXPECT_EQ(load(c.text), nullptr);
    EXPECT_EQ(err_, report(c.line, c.second));
    EXPECT_EQ(cp_free_slot(), slot);  // nothing registered
  }
}

TEST_F(TextMapFile, CrLfReadsLikeLf) {
  const std::string line98 = "0x42 U+42" + std::string(89, ' ');  // 98 characters
  const std::vector<std::string> lines = {"# map", "0x41 U+41 U*C0  ", line98, "", "0x43 idem"};
  std::string lf, crlf;
  for (const std::string &line : lines) {
    lf += line + "\n";
    crlf += line + "\r\n";
  }
  psf_mapping *lf_map = load(lf, "lf.txt");
  psf_mapping *crlf_map = load(crlf, "crlf.txt");
  ASSERT_NE(lf_map, nullptr);
  ASSERT_NE(crlf_map, nullptr);
  EXPECT_EQ(all_lists(crlf_map), all_lists(lf_map));
  EXPECT_EQ(list_of(crlf_map, 0x41), (Values{0x41, SEC, 0xC0, END}));

  // Line numbers agree too, also behind the line whose LF comes alone.
  EXPECT_EQ(load(crlf + "0x44 U+\r\n", "bad.txt"), nullptr);
  EXPECT_EQ(err_, report(6, "'u+' starts with U+ but is not a hex number."));
}

TEST_F(TextMapFile, LongLinesAreCutIntoPieces) {
  const std::string spaces95(95, ' ');
  struct Case {
    std::string text;
    int line;  // of the error report, or 0
    const char *second;
  };
  const Case cases[] = {
      // 98 characters and the line end fit one piece.
      {"0x41" + std::string(94, ' ') + "\nbad\n", 2, "Line does not start with a '0'."},
      // With 99 the line end is a piece of its own, an empty line.
      {"0x41" + spaces95 + "\nbad\n", 3, "Line does not start with a '0'."},
      // A continuation piece is a line of its own.
      {"0x41" + spaces95 + "U+42\n", 2, "Line does not start with a '0'."},
      {"0x41 U+41" + std::string(90, ' ') + "0x42 U+\n", 2,
       "'u+' starts with U+ but is not a hex number."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(load(c.text), nullptr);
    EXPECT_EQ(err_, report(c.line, c.second));
  }

  psf_mapping *map = load("0x41 U+41" + std::string(90, ' ') + "0x42 U+99\n");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(list_of(map, 0x41), (Values{0x41, END}));
  EXPECT_EQ(list_of(map, 0x42), (Values{0x99, END}));

  // The cut can fall inside an item: here the 99th character is the '+' of
  // the 24th "U+A".
  std::string items;
  for (int i = 0; i < 30; ++i)
    items += "U+A ";
  EXPECT_EQ(load("0x41 " + items + "\n"), nullptr);
  EXPECT_EQ(err_, report(1, "'u+' starts with U+ but is not a hex number."));
}

TEST_F(TextMapFile, SilentFailures) {
  const int slot = cp_free_slot();
  testing::internal::CaptureStderr();
  EXPECT_EQ(psf_load_uni(dir_.file("missing").c_str(), "missing"), nullptr);
  EXPECT_EQ(psf_load_uni(dir_.path().c_str(), "a folder"), nullptr);  // a read error
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  psf_alloc_fail_at(1);
  EXPECT_EQ(load("0x41 U+41\n"), nullptr);
  psf_alloc_fail_at(0);
  EXPECT_EQ(err_, "");
  EXPECT_EQ(cp_free_slot(), slot);
}

TEST_F(TextMapFile, AreaHoldsExactlyTheCountedValues) {
  // Seven values: the shared empty list, then 0x41, 0x1FFFF, 0xC0, END and
  // 0x42, END. The sanitizer build would catch a store past them.
  psf_mapping *map = load("0x41 U+41 U*C0\n0x42 idem\n");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->pm_lists[0x42] + 2, cp_values(map) + 7);
}

}  // namespace

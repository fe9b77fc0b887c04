// Tests of the Unicode text notation: writing a glyph's list as text and
// reading text back into a font's directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "psf_fixtures.h"
#include "psfalloc.h"
#include "psflib.h"

namespace {

using List = std::vector<std::uint32_t>;
// M is the marker token that, in a glyph's list, starts a sequence: the values after it, up to the
// next marker or the list's end, form one group, which the writer prints as one bracketed entry
// joined by '+'.
constexpr std::uint32_t M = PSF_SEQUENCE_MARK;

using fixtures::Font;

// Follows the glyph's chain from psf_dirents[glyph] through ud_next and collects every token in
// order, markers included. Nothing is checked, so the glyph must be below the directory's size and
// the directory must exist.
List list_of(const psf_file &font, std::uint16_t glyph) {
  List values;
  for (const psf_unicode_dirent *n = font.psf_dirents[glyph]; n != nullptr; n = n->ud_next)
    values.push_back(n->ud_token);
  return values;
}

// A glyph list built from local nodes, for writing without a font.
class Nodes {
 public:
  // The nodes point into nodes_, which is sized once here and never resized, so each ud_next stays
  // valid while this object lives.
  explicit Nodes(const List &values) : nodes_(values.size()) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      nodes_[i].ud_token = values[i];
      nodes_[i].ud_next = i + 1 < values.size() ? &nodes_[i + 1] : nullptr;
    }
  }
  // An empty list gives a null head, which the writer turns into "" (the first write case).
  const psf_unicode_dirent *head() const { return nodes_.empty() ? nullptr : &nodes_[0]; }

 private:
  std::vector<psf_unicode_dirent> nodes_;
};

std::string to_string(const List &values) {
  Nodes nodes(values);
  char *text = nullptr;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void.
  EXPECT_EQ(psf_unicode_to_string(nodes.head(), &text), PSF_E_OK);
  if (text == nullptr) return "<none>";
  std::string result(text);
  psf_free(text);
  return result;
}

class UnicodeFromString : public ::testing::Test {
 protected:
  // Each test starts with a font 8 pixels wide, 8 high, with 4 glyphs and a Unicode table (last
  // argument 1), so glyph indexes 0 to 3 are valid.
  void SetUp() override { ASSERT_EQ(psf_file_create(&font.f, 8, 8, 4, 1), PSF_E_OK); }
  // Disables failure injection with 0, the value every test here uses to end it, so a test that
  // stops early cannot make later allocations fail.
  void TearDown() override { psf_alloc_fail_at(0); }

  static constexpr std::uint16_t kGlyph = 1;
  Font font;
};

struct WriteCase {
  List list;
  const char *text;
};

// Each value is written as eight lowercase hex digits in brackets followed by ';'. A marker group
// with one value is written like a plain value ({M, 0x41} gives "[00000041];"), and groups with no
// value are left out, so leading, trailing and doubled markers leave no trace.
TEST(UnicodeToString, WritesNotation) {
  const WriteCase cases[] = {
      {{}, ""},
      {{0x41}, "[00000041];"},
      {{0x41, 0xC5}, "[00000041];[000000c5];"},
      {{0x41, M, 0x41, 0x30A}, "[00000041];[00000041+0000030a];"},
      {{0xC5, M, 0x41, 0x30A, M, 0x212B}, "[000000c5];[00000041+0000030a];[0000212b];"},
      {{0x41, M, 0x41, 0x30A, M, 0x61, 0x308},
       "[00000041];[00000041+0000030a];[00000061+00000308];"},
      {{0x41, M, 0x42, 0x43, 0x44}, "[00000041];[00000042+00000043+00000044];"},
      {{M, 0x41}, "[00000041];"},
      {{M, 0x41, 0x301, M, 0x42}, "[00000041+00000301];[00000042];"},
      {{0x41, M}, "[00000041];"},
      {{M, M, 0x41, 0x42, M, M}, "[00000041+00000042];"},
      {{0xDEADBEEF, 0x10FFFD}, "[deadbeef];[0010fffd];"},
  };
  for (const WriteCase &c : cases)
    EXPECT_EQ(to_string(c.list), c.text);
}

TEST(UnicodeToString, LongestTextsFitTheAllocation) {
  // Eleven characters per single value is the most a node can add; the
  // sanitizer build catches a write past the block.
  EXPECT_EQ(to_string(List(300, 0xFFFFFFFE)).size(), 300u * 11);
  // Each group "[abcdef01+12345678];" is 1+8+1+8+1+1 = 20 characters, the most a two-value group
  // can add, so 100 of them give 2000.
  List sequences;
  for (int i = 0; i < 100; ++i)
    sequences.insert(sequences.end(), {M, 0xABCDEF01, 0x12345678});
  EXPECT_EQ(to_string(sequences).size(), 100u * 20);
}

// The sentinel's address lets the test tell "left as it was" apart from "set to null".
TEST(UnicodeToString, OutOfMemoryLeavesPlaceUntouched) {
  Nodes nodes({0x41, M, 0x42, 0x43});
  char sentinel = 0;
  char *text = &sentinel;
  psf_alloc_fail_at(1);
  EXPECT_EQ(psf_unicode_to_string(nodes.head(), &text), PSF_E_NOMEM);
  psf_alloc_fail_at(0);
  EXPECT_EQ(text, &sentinel);
}

struct ReadCase {
  const char *text;
  int rc;
  List appended;  // the glyph's list afterwards, also after a failure
};

// The cases set the reader's rules: its first character is skipped whatever it is ("41" gives 1),
// blanks may follow '[', anything from ']' to the next ';' is ignored, and ';' may repeat, but a
// space or '\r' after ';' is a bad string. A plain value after a sequence is refused. On any
// failure, values already read stay appended. 0xffff and 0xfdd0 give PSF_E_BANNED, while 0xfffe is
// accepted.
TEST_F(UnicodeFromString, ReadsTokens) {
  const ReadCase cases[] = {
      {"", PSF_E_OK, {}},
      {";;;", PSF_E_OK, {}},
      {"[41];", PSF_E_OK, {0x41}},
      {"[41]", PSF_E_OK, {0x41}},
      {"41", PSF_E_OK, {0x01}},  // the first character is always skipped
      {"[ 41]", PSF_E_OK, {0x41}},
      {"[\t41];", PSF_E_OK, {0x41}},
      {"[41]junk;", PSF_E_OK, {0x41}},
      {"[41];;[42]", PSF_E_OK, {0x41, 0x42}},
      {";[41];[c5];", PSF_E_OK, {0x41, 0xC5}},
      {"[41]; [42]", PSF_E_BADSTRING, {0x41}},
      {"[41]; ", PSF_E_BADSTRING, {0x41}},
      {"[41];\r", PSF_E_BADSTRING, {0x41}},
      {"[]", PSF_E_BADSTRING, {}},
      {"[", PSF_E_BADSTRING, {}},
      {"[g1]", PSF_E_BADSTRING, {}},
      {"[00000041];[00000041+0000030a];[00000061+00000308];",
       PSF_E_OK,
       {0x41, M, 0x41, 0x30A, M, 0x61, 0x308}},
      {"[41+42+43];[44+45]", PSF_E_OK, {M, 0x41, 0x42, 0x43, M, 0x44, 0x45}},
      {"[41+0x30a]", PSF_E_OK, {M, 0x41, 0x30A}},
      {"[41+ 30a]", PSF_E_OK, {M, 0x41}},
      {"[41zz+30a]", PSF_E_OK, {M, 0x41, 0x30A}},
      {"[41+42]tail", PSF_E_OK, {M, 0x41, 0x42}},
      {"+41", PSF_E_OK, {M, 0x41}},
      {"[+41]", PSF_E_OK, {M}},
      {"[00000041+00000301];[00000042];", PSF_E_BADSTRING, {M, 0x41, 0x301}},
      {"[g1+41]", PSF_E_BADSTRING, {M}},
      {"[41+g1]", PSF_E_BADSTRING, {M, 0x41}},
      {"[0000ffff];", PSF_E_BANNED, {}},
      {"[41];[fdd0]", PSF_E_BANNED, {0x41}},
      {"[41+fdd0+42]", PSF_E_BANNED, {M, 0x41}},
      {"[41];[fffe]", PSF_E_OK, {0x41, 0xFFFE}},
  };
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(c.text);
    // Every case starts from a freshly created font, so its expected list holds only that case's
    // values.
    ASSERT_EQ(psf_file_create(&font.f, 8, 8, 4, 1), PSF_E_OK);
    // Kept as a separate string so the check below can show the reader does not change the
    // caller's text.
    const std::string text = c.text;
    EXPECT_EQ(psf_unicode_from_string(&font.f, kGlyph, text.c_str()), c.rc);
    EXPECT_EQ(list_of(font.f, kGlyph), c.appended);
    EXPECT_EQ(text, c.text);
    // Glyph 0 must stay empty: values go only to the glyph named in the call.
    EXPECT_EQ(font.f.psf_dirents[0], nullptr);
  }
}

// Numbers follow scanf's hex rules: an optional 0x or 0X, digits in either case, and a sign whose
// negative wraps modulo 2^32, so "-2" gives 0xFFFFFFFE and "-ffffffff" gives 1. Leading zeros may
// make the text longer than eight digits, but a value needing more than 32 bits is refused.
TEST_F(UnicodeFromString, ReadsNumbersLikeScanfHex) {
  const ReadCase cases[] = {
      {"[0X1f]", PSF_E_OK, {0x1F}},
      {"[0x1F]", PSF_E_OK, {0x1F}},
      {"[0041ABcd]", PSF_E_OK, {0x41ABCD}},
      {"[000000000041]", PSF_E_OK, {0x41}},  // leading zeros do not count
      {"[0x0000000041]", PSF_E_OK, {0x41}},
      {"[fffffffe]", PSF_E_OK, {0xFFFFFFFE}},
      {"[-2]", PSF_E_OK, {0xFFFFFFFE}},
      {"[ -0x10]", PSF_E_OK, {0xFFFFFFF0}},
      {"[-ffffffff]", PSF_E_OK, {0x1}},
      {"[0x]", PSF_E_OK, {0x0}},  // "0x" without digits is the number 0
      {"[0xg]", PSF_E_OK, {0x0}},
      {"[-]", PSF_E_BADSTRING, {}},
      {"[- 41]", PSF_E_BADSTRING, {}},
      {"[x41]", PSF_E_BADSTRING, {}},
      {"[100000000]", PSF_E_BADSTRING, {}},  // wider than 32 bits
      {"[fffffffff]", PSF_E_BADSTRING, {}},
      {"[-100000000]", PSF_E_BADSTRING, {}},
      {"[0x123456789]", PSF_E_BADSTRING, {}},
      {"[41+123456789]", PSF_E_BADSTRING, {M, 0x41}},
  };
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(psf_file_create(&font.f, 8, 8, 4, 1), PSF_E_OK);
    EXPECT_EQ(psf_unicode_from_string(&font.f, kGlyph, c.text), c.rc);
    EXPECT_EQ(list_of(font.f, kGlyph), c.appended);
  }
}

// Glyph 4 equals the glyph count, the first index out of range. The range check happens before the
// text is read, so even "" fails.
TEST_F(UnicodeFromString, GlyphOutOfRangeAppendsNothing) {
  for (const char *text : {"", "[41];", "[41+42];"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(psf_unicode_from_string(&font.f, 4, text), PSF_E_RANGE);
    EXPECT_EQ(psf_unicode_from_string(&font.f, 0xFFFF, text), PSF_E_RANGE);
  }
  // No node was taken by any of the refused calls.
  EXPECT_EQ(font.f.psf_dirents_used, 0u);
  // Glyph 3, the last valid index, is accepted.
  EXPECT_EQ(psf_unicode_from_string(&font.f, 3, "[41];"), PSF_E_OK);
  EXPECT_EQ(list_of(font.f, 3), List{0x41});
}

// A font created without a table (last argument 0) accepts text that holds no values. The first
// value gives PSF_E_NOTUNICODE, while a syntax error is still reported as PSF_E_BADSTRING, because
// reading fails before any append is tried.
TEST(UnicodeFromStringPlain, FontWithoutTableFailsAtFirstAppend) {
  Font font;
  ASSERT_EQ(psf_file_create(&font.f, 8, 8, 4, 0), PSF_E_OK);
  EXPECT_EQ(psf_unicode_from_string(&font.f, 1, ""), PSF_E_OK);
  EXPECT_EQ(psf_unicode_from_string(&font.f, 1, ";;"), PSF_E_OK);
  EXPECT_EQ(psf_unicode_from_string(&font.f, 1, "[41];"), PSF_E_NOTUNICODE);
  EXPECT_EQ(psf_unicode_from_string(&font.f, 1, "[41+42];"), PSF_E_NOTUNICODE);
  EXPECT_EQ(psf_unicode_from_string(&font.f, 1, "[g1]"), PSF_E_BADSTRING);
  EXPECT_EQ(font.f.psf_dirents, nullptr);
}

// Existing entries stay in front, and the repeated 0x41 is stored a second time.
TEST_F(UnicodeFromString, AppendsAfterExistingEntries) {
  ASSERT_EQ(psf_unicode_add(&font.f, kGlyph, 0x41), PSF_E_OK);
  EXPECT_EQ(psf_unicode_from_string(&font.f, kGlyph, "[41];[42+43];"), PSF_E_OK);
  EXPECT_EQ(list_of(font.f, kGlyph), (List{0x41, 0x41, M, 0x42, 0x43}));
}

TEST_F(UnicodeFromString, OutOfMemoryForTheCopyAppendsNothing) {
  // Failing the first allocation makes the reader return before it takes any node.
  psf_alloc_fail_at(1);
  EXPECT_EQ(psf_unicode_from_string(&font.f, kGlyph, "[41];"), PSF_E_NOMEM);
  psf_alloc_fail_at(0);
  EXPECT_EQ(list_of(font.f, kGlyph), List{});
  EXPECT_EQ(font.f.psf_dirents_used, 0u);
}

// Fails the first, second, third allocation and so on, until a run succeeds. Each failure must
// give PSF_E_NOMEM and a leading part of the full list, so earlier appends survive. failed_once
// ensures the text really needed allocations.
TEST_F(UnicodeFromString, OutOfMemoryKeepsEarlierAppends) {
  // More values than the first node block holds, so a second block is needed.
  std::string text;
  List all;
  for (std::uint32_t v = 0x100; v < 0x100 + 2 * PSF_DIRENTS_PER_BLOCK; ++v) {
    // std::to_string gives decimal, so 0x100 becomes "[256];", which is read as 0x256. The next
    // line computes the same number with base 16.
    text += "[" + std::to_string(v) + "];";  // decimal digits read as hex
    all.push_back(std::stoul(std::to_string(v), nullptr, 16));
  }
  bool failed_once = false;
  for (unsigned long n = 1;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(psf_file_create(&font.f, 8, 8, 4, 1), PSF_E_OK);
    psf_alloc_fail_at(n);
    const int rc = psf_unicode_from_string(&font.f, kGlyph, text.c_str());
    psf_alloc_fail_at(0);
    const List got = list_of(font.f, kGlyph);
    if (rc == PSF_E_OK) {
      EXPECT_EQ(got, all);
      break;
    }
    failed_once = true;
    ASSERT_EQ(rc, PSF_E_NOMEM);
    ASSERT_LT(got.size(), all.size());
    EXPECT_EQ(got, List(all.begin(), all.begin() + got.size()));
  }
  EXPECT_TRUE(failed_once);
}

// A list comes back unchanged only when every group has at least two values, as in the
// leading-marker list here, and no group is empty. The last list checks 0 and the largest values
// next to a sequence.
TEST_F(UnicodeFromString, RoundTripsWrittenLists) {
  const List lists[] = {
      {0x41},
      {0x41, 0xC5, 0x212B},
      {0x41, M, 0x41, 0x30A, M, 0x61, 0x308},
      {M, 0x41, 0x42, 0x43, M, 0x10FFFD, 0x1F600},
      {0x0, 0xFFFFFFFE, M, 0xFFFFFFFE, 0x0},
  };
  for (const List &list : lists) {
    ASSERT_EQ(psf_file_create(&font.f, 8, 8, 4, 1), PSF_E_OK);
    const std::string text = to_string(list);
    SCOPED_TRACE(text);
    EXPECT_EQ(psf_unicode_from_string(&font.f, kGlyph, text.c_str()), PSF_E_OK);
    EXPECT_EQ(list_of(font.f, kGlyph), list);
  }
}

// {M, 0x41} is written as "[00000041];", so the marker is lost and the value reads back as a plain
// one.
TEST_F(UnicodeFromString, LeadingMarkerReadsBackAsSingle) {
  EXPECT_EQ(psf_unicode_from_string(&font.f, kGlyph, to_string({M, 0x41}).c_str()), PSF_E_OK);
  EXPECT_EQ(list_of(font.f, kGlyph), List{0x41});
}

}  // namespace

// Writing fonts as text font descriptions: the text itself, the characters
// its comments show, and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "desc_harness.h"
#include "psfalloc.h"

namespace {

using desc_test::Font;
using desc_test::TempStream;

std::string written(psf_file *font) {
  TempStream out;
  // EXPECT rather than ASSERT lets the caller go on comparing the text even after a failed write.
  EXPECT_EQ(psf_text_write(font, out.get()), PSF_E_OK);
  return out.contents();
}

TEST(DescWrite, WorkedExampleIsWrittenAsAPersonWouldWriteIt) {
  Font font;
  // A null result means the read succeeded. The null last argument is the reports stream.
  ASSERT_EQ(psf_text_read_memory(font.get(), desc_test::kWorkedExample.data(),
                                 desc_test::kWorkedExample.size(), nullptr),
            nullptr);
  EXPECT_EQ(written(font.get()),
            "%PSF2\n"
            "Version: 0\n"
            "Flags: 1\n"
            "Length: 2\n"
            "Width: 8\n"
            "Height: 4\n"
            "%\n"
            "// 0: A\n"
            "Unicode: [00000041];\n"
            "Bitmap: \n"
            "--####--\n"
            "-#----#-\n"
            "-######-\n"
            "-#----#-\n"
            "%\n"
            "// 1: B \xCE\x92\n"
            "Unicode: [00000042];[00000392];\n"
            "Bitmap: \n"
            "######--\n"
            "-#----#-\n"
            "-#####--\n"
            "-######-\n"
            "%\n");
}

TEST(DescWrite, FontWithoutTableHasNoUnicodeLines) {
  Font font;
  ASSERT_EQ(psf_file_create(font.get(), 10, 2, 2, 0), PSF_E_OK);
  // Each 10-pixel row takes 2 bytes, so each glyph takes 4. 0xFF and 0xC0 set all ten pixels of
  // glyph 0's first row. Byte 6 is glyph 1's second row, where 0x40 sets its second pixel.
  font->psf_data[0] = 0xFF;
  font->psf_data[1] = 0xC0;
  font->psf_data[6] = 0x40;
  EXPECT_EQ(written(font.get()),
            "%PSF2\nVersion: 0\nFlags: 0\nLength: 2\nWidth: 10\nHeight: 2\n%\n"
            "// 0\nBitmap: \n##########\n----------\n%\n"
            "// 1\nBitmap: \n----------\n-#--------\n%\n");
}

// The comment and Unicode lines of a glyph whose list is given in list order.
std::string glyph_lines(const std::vector<std::uint32_t> &list) {
  Font font;
  // This makes a one-glyph 1×1 font whose last argument turns on the Unicode table, so
  // psf_unicode_add has a list to fill.
  EXPECT_EQ(psf_file_create(font.get(), 1, 1, 1, 1), PSF_E_OK);
  for (std::uint32_t value : list)
    EXPECT_EQ(psf_unicode_add(font.get(), 0, value), PSF_E_OK);
  const std::string text = written(font.get());
  // This takes the text from glyph 0's comment up to its Bitmap line. With an empty list that is
  // "// 0\n" alone.
  const std::size_t start = text.find("// 0");
  const std::size_t end = text.find("Bitmap: ");
  return text.substr(start, end - start);
}

TEST(DescWrite, CommentsShowTheCharactersAndTheUnicodeLineTheirValues) {
  // A mark starts a sequence, written as "[a+b]". A mark with nothing after it is written "[+]".
  // Values the comment cannot show as characters are shown as U+ and hex, as are values above
  // 0x10FFFF.
  constexpr std::uint32_t mark = PSF_SEQUENCE_MARK;
  struct Case {
    std::vector<std::uint32_t> list;
    const char *lines;
  };
  const Case cases[] = {
      {{}, "// 0\n"},
      {{0x41, 0xC5}, "// 0: A \xC3\x85\nUnicode: [00000041];[000000c5];\n"},
      {{0xC5, mark, 0x41, 0x30A, mark, 0x212B},
       "// 0: \xC3\x85 A\xCC\x8A \xE2\x84\xAB\nUnicode: [000000c5];[00000041+0000030a];"
       "[0000212b+];\n"},
      {{mark, mark, 0x41}, "// 0: A\nUnicode: [+];[00000041+];\n"},
      {{0x41, mark}, "// 0: A\nUnicode: [00000041];[+];\n"},
      {{0x00, 0x0A, 0x20, 0x7F, 0x9B},
       "// 0: U+0000 U+000A U+0020 U+007F U+009B\n"
       "Unicode: [00000000];[0000000a];[00000020];[0000007f];"
       "[0000009b];\n"},
      {{0x301, 0x200B, 0xFEFF, 0xFFF9},
       "// 0: U+0301 U+200B U+FEFF U+FFF9\nUnicode: [00000301];[0000200b];[0000feff];"
       "[0000fff9];\n"},
      {{0x1F600, 0x10FFFD, 0x110000, 0x7FFFFFF0},
       "// 0: \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBD U+110000 U+7FFFFFF0\n"
       "Unicode: [0001f600];[0010fffd];[00110000];[7ffffff0];\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(glyph_lines(c.list), c.lines);
  }
}

// The font read back from font's description, with no reports.
void read_back(psf_file *font, psf_file *back) {
  const std::string text = written(font);
  TempStream reports;
  // The reports stream must stay empty, so the read gives no warnings about the written text.
  EXPECT_EQ(psf_text_read_memory(back, text.data(), text.size(), reports.get()), nullptr);
  EXPECT_EQ(reports.contents(), "");
}

TEST(DescWrite, RowsWiderThanALineRunOnOverLines) {
  Font font;
  ASSERT_EQ(psf_file_create(font.get(), 5000, 3, 2, 0), PSF_E_OK);
  // A row is 625 bytes, so i / 625 counts rows and keeps each row's pattern from repeating the
  // last one's.
  for (std::uint32_t i = 0; i < font->psf_length * font->psf_charlen; ++i)
    font->psf_data[i] = static_cast<std::uint8_t>(i * 37 + i / 625);
  // There is no Unicode table, so nothing is reported as lost.
  EXPECT_EQ(psf_text_losses(font.get(), nullptr), 0u);
  const std::string text = written(font.get());
  // Each row as four lines of 1024 pixels and one of 904.
  std::size_t lines = 0;
  std::size_t longest = 0;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    ++lines;
    longest = std::max(longest, end - at);
  }
  // There are 7 header lines. Each glyph adds a comment, a Bitmap line, a closing "%", and 3 rows
  // of 5 lines each, since 5000 = 4 × 1024 + 904.
  EXPECT_EQ(lines, 7u + 2 * (3 + 3 * 5));
  EXPECT_EQ(longest, 1024u);
  Font back;
  read_back(font.get(), back.get());
  ASSERT_EQ(back->psf_charlen, font->psf_charlen);
  EXPECT_EQ(std::vector<std::uint8_t>(back->psf_data, back->psf_data + 2 * back->psf_charlen),
            std::vector<std::uint8_t>(font->psf_data, font->psf_data + 2 * font->psf_charlen));
}

TEST(DescWrite, ListsNoLineCanCarryAreLeftOutWithAWarning) {
  // A list longer than a line holds keeps the entries that fit, whole.
  Font font;
  ASSERT_EQ(psf_file_create(font.get(), 8, 1, 1, 1), PSF_E_OK);
  for (std::uint32_t value = 0x100; value < 0x100 + 300; ++value)
    ASSERT_EQ(psf_unicode_add(font.get(), 0, value), PSF_E_OK);
  // 300 entries cannot fit on one Unicode line, so losses flags the Unicode list.
  EXPECT_EQ(psf_text_losses(font.get(), nullptr), PSF_TEXT_LOSES_UNICODE);
  Font back;
  read_back(font.get(), back.get());
  std::uint32_t count = 0;
  for (const psf_unicode_dirent *node = back->psf_dirents[0]; node != nullptr; node = node->ud_next)
    EXPECT_EQ(node->ud_token, 0x100 + count++);
  // Each "[xxxxxxxx];" entry is 11 characters after the 9 of "Unicode: ". So (1999 − 9) / 11 = 180
  // of the 300 entries come back, in order.
  EXPECT_EQ(count, (1999u - 9) / 11);

  // The notation reaches glyphs up to 65535: glyph 65536 keeps its comment.
  desc_test::Bytes file;
  // These are the PSF2 header fields in order: magic, version 0, header size 32, table flag 1,
  // 65537 glyphs, 1 byte each, and height and width 1.
  for (std::uint32_t field : {PSF2_MAGIC, 0u, 32u, 1u, 65537u, 1u, 1u, 1u})
    desc_test::put32(file, field);
  // 0x80 sets each glyph's single pixel. Then come 65536 empty lists ended by 0xFF, and finally
  // glyph 65536's list holding 0x41.
  file.resize(file.size() + 65537, 0x80);
  file.resize(file.size() + 65536, 0xFF);
  file.insert(file.end(), {0x41, 0xFF});
  Font large;
  ASSERT_EQ(psf_memory_read(large.get(), file.data(), static_cast<std::uint32_t>(file.size())),
            PSF_E_OK);
  char warning[PSF_TEXT_LOSSES_SIZE];
  EXPECT_EQ(psf_text_losses(large.get(), &warning), PSF_TEXT_LOSES_UNICODE);
  EXPECT_STREQ(warning,
               "A text description does not keep the Unicode lists of glyphs after 65535 or too "
               "long for a line");
  const std::string text = written(large.get());
  // Glyph 65536's block has its comment but no Unicode line.
  EXPECT_NE(text.find("%\n// 65536: A\nBitmap: \n#\n%\n"), std::string::npos);
  Font large_back;
  read_back(large.get(), large_back.get());
  EXPECT_EQ(large_back->psf_length, 65537u);
}

TEST(DescWrite, FailuresAreReported) {
  Font empty;
  TempStream out;
  EXPECT_EQ(psf_text_write(empty.get(), out.get()), PSF_E_EMPTY);
  EXPECT_EQ(out.contents(), "");

  Font font;
  ASSERT_EQ(psf_file_create(font.get(), 8, 16, 512, 1), PSF_E_OK);
  // Every write to /dev/full fails, so the write returns PSF_E_ERRNO.
  std::FILE *full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(psf_text_write(font.get(), full), PSF_E_ERRNO);
  std::fclose(full);

  // With an allocation failure set at 1, the write must return PSF_E_NOMEM and leave out still
  // empty.
  psf_alloc_fail_at(1);
  EXPECT_EQ(psf_text_write(font.get(), out.get()), PSF_E_NOMEM);
  psf_alloc_fail_at(0);
  EXPECT_EQ(out.contents(), "");
}

}  // namespace

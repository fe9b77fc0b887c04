// The writer and the reader as a pair: a PSF file read, written as a
// description and read back gives the same file again, save for what the
// description cannot hold, which psf_text_losses names.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "desc_harness.h"

namespace {

using desc_test::Bytes;
using desc_test::Font;
using desc_test::TempStream;

// A generated font: its layout, and what sets it apart from a plain file.
struct Sample {
  const char *name;
  bool psf1;
  std::uint32_t length;
  std::uint32_t width;
  std::uint32_t height;
  bool table;
  std::uint32_t hdrlen = 32;            // PSF2: header size in the file
  std::uint32_t extra_glyph_bytes = 0;  // PSF2: bytes after each glyph's rows
  std::uint32_t flags_high = 0;         // PSF2: flag bits other than bit 0
  bool padding = false;                 // set bits after the width
  std::uint32_t losses = 0;             // what psf_text_losses must name
};

void put16(Bytes &bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_utf8(Bytes &bytes, std::uint32_t value) {
  if (value < 0x80) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    return;
  }
  int length = value < 0x800       ? 2
               : value < 0x10000   ? 3
               : value < 0x200000  ? 4
               : value < 0x4000000 ? 5
                                   : 6;
  bytes.push_back(static_cast<std::uint8_t>((0xFF00 >> length) | (value >> (6 * (length - 1)))));
  for (int i = length - 2; i >= 0; --i)
    bytes.push_back(static_cast<std::uint8_t>(0x80 | ((value >> (6 * i)) & 0x3F)));
}

// A code point that a directory keeps as it is.
std::uint32_t code_point(std::mt19937 &rng, bool psf1) {
  for (;;) {
    std::uint32_t value = rng() % 8 == 0 ? rng() % 0x300 : rng() % 0x10000;
    if (!psf1 && rng() % 6 == 0) value = 0x10000 + rng() % 0x100000;
    if (!psf1 && rng() % 40 == 0) value = 0x110000 + rng() % 0x7FEF0000;
    const bool refused = (value >= 0xFDD0 && value <= 0xFDEF) || (value & 0xFFFF) >= 0xFFFE ||
                         (value >= 0xD800 && value <= 0xDFFF);
    if (!refused) return value;
  }
}

// A glyph's list: single code points, then sequences of zero, one or more
// values, each after a mark.
std::vector<std::uint32_t> entries(std::mt19937 &rng, bool psf1) {
  std::vector<std::uint32_t> list;
  for (std::uint32_t i = rng() % 4; i > 0; --i)
    list.push_back(code_point(rng, psf1));
  for (std::uint32_t i = rng() % 5 == 0 ? rng() % 3 : 0; i > 0; --i) {
    list.push_back(PSF_SEQUENCE_MARK);
    for (std::uint32_t j = rng() % 4; j > 0; --j)
      list.push_back(code_point(rng, psf1));
  }
  return list;
}

// The file of sample's font; as_written gives the file that writing the font
// read back from its description must give: a 32-byte header, no padding
// bits, no extra glyph bytes, flag bit 0 alone.
Bytes make_file(const Sample &sample, bool as_written) {
  std::mt19937 rng(sample.length * 31 + sample.width * 7 + sample.height);
  const std::uint32_t row_bytes = (sample.width + 7) / 8;
  const std::uint32_t extra = as_written ? 0 : sample.extra_glyph_bytes;
  const std::uint32_t charlen = row_bytes * sample.height + extra;
  const std::uint32_t hdrlen = as_written ? 32 : sample.hdrlen;
  Bytes file;
  if (sample.psf1) {
    file = {0x36, 0x04,
            static_cast<std::uint8_t>((sample.length == 512 ? 1 : 0) | (sample.table ? 2 : 0)),
            static_cast<std::uint8_t>(sample.height)};
  } else {
    const std::uint32_t flags = (sample.table ? 1 : 0) | (as_written ? 0 : sample.flags_high);
    for (std::uint32_t field :
         {PSF2_MAGIC, 0u, hdrlen, flags, sample.length, charlen, sample.height, sample.width})
      desc_test::put32(file, field);
    for (std::uint32_t i = 32; i < hdrlen; ++i)
      file.push_back(static_cast<std::uint8_t>(0xA0 + i));
  }
  const auto padding =
      static_cast<std::uint8_t>(sample.width % 8 == 0 ? 0 : 0xFF >> (sample.width % 8));
  for (std::uint32_t glyph = 0; glyph < sample.length; ++glyph) {
    for (std::uint32_t i = 0; i < row_bytes * sample.height; ++i) {
      auto byte = static_cast<std::uint8_t>(rng());
      if (i % row_bytes == row_bytes - 1 && (as_written || !sample.padding)) byte &= ~padding;
      file.push_back(byte);
    }
    for (std::uint32_t i = 0; i < extra; ++i)
      file.push_back(0x5A);
  }
  if (!sample.table) return file;
  for (std::uint32_t glyph = 0; glyph < sample.length; ++glyph) {
    for (std::uint32_t value : entries(rng, sample.psf1)) {
      if (sample.psf1)
        put16(file, value);
      else if (value == PSF_SEQUENCE_MARK)
        file.push_back(0xFE);
      else
        put_utf8(file, value);
    }
    if (sample.psf1)
      put16(file, 0xFFFF);
    else
      file.push_back(0xFF);
  }
  return file;
}

// The description of the font read from file.
std::string description_of(const Bytes &file, std::uint32_t *losses) {
  Font font;
  EXPECT_EQ(psf_memory_read(font.get(), file.data(), static_cast<std::uint32_t>(file.size())),
            PSF_E_OK);
  char text[PSF_TEXT_LOSSES_SIZE];
  *losses = psf_text_losses(font.get(), &text);
  EXPECT_EQ(*losses == 0, text[0] == '\0') << text;
  TempStream out;
  EXPECT_EQ(psf_text_write(font.get(), out.get()), PSF_E_OK);
  return out.contents();
}

// The PSF file of the font that description reads back to.
Bytes file_of(const std::string &description, bool psf1) {
  Font font;
  TempStream reports;
  const char *message =
      psf_text_read_memory(font.get(), description.data(), description.size(), reports.get());
  EXPECT_EQ(message, nullptr) << message << reports.contents();
  EXPECT_EQ(reports.contents(), "");
  if (psf1) {
    EXPECT_EQ(psf_force_v1(font.get()), PSF_E_OK);
  }
  TempStream out;
  EXPECT_EQ(psf_file_write(font.get(), out.get()), PSF_E_OK);
  return out.bytes();
}

TEST(DescRoundTrip, GeneratedFontsComeBackByteForByte) {
  const Sample samples[] = {
      {"PSF1, 256 glyphs", true, 256, 8, 16, true},
      {"PSF1, 512 glyphs", true, 512, 8, 8, true},
      {"PSF1 without table", true, 256, 8, 14, false},
      {"PSF2, 600 glyphs of width 1", false, 600, 1, 4, true},
      {"width 5", false, 600, 5, 7, true},
      {"width 8", false, 600, 8, 16, true},
      {"width 9", false, 600, 9, 9, true},
      {"width 12 without table", false, 600, 12, 12, false},
      {"width 16", false, 600, 16, 16, true},
      {"width 33", false, 600, 33, 10, true},
      {"65536 glyphs", false, 65536, 8, 16, true},
      {"header size 40", false, 300, 8, 8, true, 40, 0, 0, false, PSF_TEXT_LOSES_HEADER},
      {"padding bits set", false, 300, 5, 6, true, 32, 0, 0, true, PSF_TEXT_LOSES_PADDING},
      {"extra glyph bytes", false, 300, 9, 6, false, 32, 3, 0, false, PSF_TEXT_LOSES_GLYPH_BYTES},
      {"flag bits", false, 300, 8, 6, true, 32, 0, 6, false, PSF_TEXT_LOSES_FLAGS},
      {"all of them", false, 300, 12, 6, true, 36, 2, 0x10, true,
       PSF_TEXT_LOSES_HEADER | PSF_TEXT_LOSES_PADDING | PSF_TEXT_LOSES_GLYPH_BYTES |
           PSF_TEXT_LOSES_FLAGS},
  };
  for (const Sample &sample : samples) {
    SCOPED_TRACE(sample.name);
    std::uint32_t losses = 0;
    const std::string description = description_of(make_file(sample, false), &losses);
    EXPECT_EQ(losses, sample.losses);
    const Bytes back = file_of(description, sample.psf1);
    const Bytes want = make_file(sample, true);
    EXPECT_EQ(back.size(), want.size());
    EXPECT_TRUE(back == want);
  }
}

TEST(DescRoundTrip, LossesAreNamedInOneSentence) {
  const Sample sample{"all", false, 2, 12, 2, true, 36, 2, 0x10, true};
  const Bytes file = make_file(sample, false);
  Font font;
  ASSERT_EQ(psf_memory_read(font.get(), file.data(), static_cast<std::uint32_t>(file.size())),
            PSF_E_OK);
  char text[PSF_TEXT_LOSSES_SIZE];
  psf_text_losses(font.get(), &text);
  EXPECT_STREQ(text,
               "A text description does not keep the header bytes after the first 32, the set "
               "bits after the glyph width, the glyph bytes after the rows and the flag bits "
               "other than bit 0");
  font->psf_hdrlen = 32;
  font->psf_flags = 1;
  font->psf_charlen = 4;
  std::fill(font->psf_data, font->psf_data + 8, 0);
  EXPECT_EQ(psf_text_losses(font.get(), &text), 0u);
  EXPECT_STREQ(text, "");
  font->psf_width = 0;  // and so no row needs the glyph's bytes
  EXPECT_EQ(psf_text_losses(font.get(), nullptr),
            PSF_TEXT_LOSES_SHAPE | PSF_TEXT_LOSES_GLYPH_BYTES);
}

// A compressed or plain font file, inflated.
bool load_font_file(const std::filesystem::path &path, Bytes *data) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  data->clear();
  std::uint8_t block[65536];
  int got = 0;
  while ((got = gzread(in, block, sizeof block)) > 0)
    data->insert(data->end(), block, block + got);
  return gzclose(in) == Z_OK && got == 0;
}

// The file that the font read from file gives, written with its padding bits
// cleared: what its description must read back to.
Bytes canonical_file(psf_file *font) {
  const std::uint32_t row_bytes = (font->psf_width + 7) / 8;
  const auto padding =
      static_cast<std::uint8_t>(font->psf_width % 8 == 0 ? 0 : 0xFF >> (font->psf_width % 8));
  for (std::uint32_t glyph = 0; glyph < font->psf_length; ++glyph)
    for (std::uint32_t row = 0; row < font->psf_height; ++row)
      font->psf_data[std::size_t{glyph} * font->psf_charlen + row * row_bytes + row_bytes - 1] &=
          static_cast<std::uint8_t>(~padding);
  TempStream out;
  EXPECT_EQ(psf_file_write(font, out.get()), PSF_E_OK);
  return out.bytes();
}

// Round-trips every PSF font of folder, plain or gzip-compressed; other
// files are passed over. The number of fonts tried.
int round_trip_folder(const std::filesystem::path &folder) {
  int tried = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    Bytes file;
    if (!entry.is_regular_file() || !load_font_file(entry.path(), &file)) continue;
    Font font;
    if (psf_memory_read(font.get(), file.data(), static_cast<std::uint32_t>(file.size())) !=
        PSF_E_OK)
      continue;  // not a PSF font: a codepage file or a raw font
    SCOPED_TRACE(entry.path().string());
    ++tried;
    std::uint32_t losses = 0;
    const std::string description = description_of(file, &losses);
    const Bytes back = file_of(description, font->psf_magic == PSF1_MAGIC);
    constexpr std::uint32_t reshaped = PSF_TEXT_LOSES_GLYPH_BYTES | PSF_TEXT_LOSES_FLAGS |
                                       PSF_TEXT_LOSES_UNICODE | PSF_TEXT_LOSES_SHAPE;
    if ((losses & reshaped) == 0) {
      EXPECT_TRUE(back == canonical_file(font.get()));
    }
  }
  return tried;
}

TEST(DescRoundTrip, FontsOfAFolderComeBackPlainOrCompressed) {
  testsupport::TempDir dir;
  const Sample psf1{"PSF1", true, 256, 8, 16, true};
  const Sample psf2{"PSF2", false, 300, 12, 6, true, 32, 0, 0, true};
  testsupport::write_file(dir.file("plain.psf"), make_file(psf1, false));
  const Bytes compressed = make_file(psf2, false);
  gzFile out = gzopen(dir.file("packed.psf.gz").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(gzwrite(out, compressed.data(), static_cast<unsigned>(compressed.size())),
            static_cast<int>(compressed.size()));
  ASSERT_EQ(gzclose(out), Z_OK);
  testsupport::write_file(dir.file("README"), std::string("not a font\n"));
  EXPECT_EQ(round_trip_folder(dir.path()), 2);
}

TEST(DescRoundTrip, SystemConsoleFontsComeBack) {
  const std::filesystem::path folder = "/usr/share/consolefonts";
  if (!std::filesystem::is_directory(folder))
    GTEST_SKIP() << folder << " is absent: no system console fonts to round-trip";
  EXPECT_GT(round_trip_folder(folder), 0);
}

}  // namespace

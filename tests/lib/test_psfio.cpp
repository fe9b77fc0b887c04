// Byte streams: memory and file streams, little-endian words, runs of bytes
// and the UTF-8 encoder and decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "psflib.h"
#include "testsupport.h"

namespace {

using testsupport::Bytes;

// A memory read stream over its own copy of the bytes.
struct Reader {
  // The stream points into `data`'s buffer, which is already filled because `data` is declared
  // before `io`; the size is cut to 32 bits for the call.
  explicit Reader(Bytes bytes) : data(std::move(bytes)) {
    psfio_memory_reader(&io, nullptr, data.data(), static_cast<std::uint32_t>(data.size()));
  }
  Bytes data;
  psfio io{};
};

// A memory write stream over the first `room` bytes of a larger area filled
// with 0xAA, so writes past the room would show.
struct Writer {
  // The area is `room` + 4 bytes of 0xAA, but the stream is given only `room`: Writer(3) owns 7
  // bytes, 3 writable and 4 guard bytes.
  explicit Writer(std::uint32_t room) : area(room + 4, 0xAA) {
    psfio_memory_writer(&io, nullptr, area.data(), room);
  }
  Bytes written() const { return Bytes(area.begin(), area.begin() + used()); }
  // Counts the bytes written as the distance the stream's `array_ptr` has moved from the start of
  // the area; `written` copies that many bytes.
  std::ptrdiff_t used() const { return io.array_ptr - area.data(); }
  Bytes area;
  psfio io{};
};

// Deleter for `File`, so a tmpfile or opened file is closed even when an ASSERT leaves the test
// early.
struct FileCloser {
  void operator()(std::FILE *fp) const { std::fclose(fp); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The 0x5A sentinel shows that a failed read leaves the output byte untouched.
TEST(PsfioMemory, EmptyAreaReadsNothing) {
  Reader reader({});
  std::uint8_t byte = 0x5A;
  EXPECT_EQ(psfio_get_byte(&reader.io, &byte), PSF_E_NOTPSF);
  EXPECT_EQ(byte, 0x5A);
}

// Lowest byte first: 34 12 gives 0x1234 and 72 B5 4A 86 gives 0x864AB572; six bytes read leave
// `array_len` at 0.
TEST(PsfioMemory, ReadsLittleEndianWords) {
  Reader reader({0x34, 0x12, 0x72, 0xB5, 0x4A, 0x86});
  std::uint16_t word = 0;
  std::uint32_t dword = 0;
  ASSERT_EQ(psfio_get_word(&reader.io, &word), PSF_E_OK);
  ASSERT_EQ(psfio_get_dword(&reader.io, &dword), PSF_E_OK);
  EXPECT_EQ(word, 0x1234);
  EXPECT_EQ(dword, 0x864AB572u);
  EXPECT_EQ(reader.io.array_len, 0);
}

// A word needs 2 bytes and a dword needs 4; with one and three bytes present, both reads fail and
// the sentinels remain, so a partial word is never stored.
TEST(PsfioMemory, ShortWordsStoreNothing) {
  Reader one_byte({0x34});
  std::uint16_t word = 0x5555;
  EXPECT_EQ(psfio_get_word(&one_byte.io, &word), PSF_E_NOTPSF);
  EXPECT_EQ(word, 0x5555);

  Reader three_bytes({0x72, 0xB5, 0x4A});
  std::uint32_t dword = 0x55555555;
  EXPECT_EQ(psfio_get_dword(&three_bytes.io, &dword), PSF_E_NOTPSF);
  EXPECT_EQ(dword, 0x55555555u);
}

// A run of 5 from 3 bytes fails, but the first three are copied and the last two keep their 9s.
TEST(PsfioMemory, ShortRunKeepsWhatWasRead) {
  Reader reader({1, 2, 3});
  std::uint8_t buf[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(psfio_get_bytes(&reader.io, buf, 5), PSF_E_NOTPSF);
  EXPECT_EQ(Bytes(buf, buf + 5), (Bytes{1, 2, 3, 9, 9}));
}

// `known_len` starts at the area size, 4, and drops by the 2 bytes a word takes.
TEST(PsfioMemory, ReaderCountsDownKnownLength) {
  Reader reader({1, 2, 3, 4});
  EXPECT_EQ(reader.io.known_len, 4);
  std::uint16_t word = 0;
  ASSERT_EQ(psfio_get_word(&reader.io, &word), PSF_E_OK);
  EXPECT_EQ(reader.io.known_len, 2);
}

// 0x133 is stored as 0x33, so only the low 8 bits are written; the fourth byte fails and the guard
// bytes stay 0xAA.
TEST(PsfioMemory, WriterTakesExactlyItsRoom) {
  Writer writer(3);
  for (int byte : {0x11, 0x22, 0x133})
    EXPECT_EQ(psfio_put_byte(&writer.io, byte), PSF_E_OK);
  // Cleared so that the check sees the errno set by this failing write and not one left from
  // earlier.
  errno = 0;
  EXPECT_EQ(psfio_put_byte(&writer.io, 0x44), PSF_E_ERRNO);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(writer.area, (Bytes{0x11, 0x22, 0x33, 0xAA, 0xAA, 0xAA, 0xAA}));
}

TEST(PsfioMemory, WritesLittleEndianWords) {
  Writer writer(6);
  ASSERT_EQ(psfio_put_word(&writer.io, 0x1234), PSF_E_OK);
  ASSERT_EQ(psfio_put_dword(&writer.io, 0x864AB572), PSF_E_OK);
  EXPECT_EQ(writer.written(), (Bytes{0x34, 0x12, 0x72, 0xB5, 0x4A, 0x86}));
}

// A dword into 3 bytes of room writes its first three bytes before failing, and a 4-byte run into
// 2 keeps 1 and 2, so failed writes are not undone.
TEST(PsfioMemory, FailedWritesKeepEarlierBytes) {
  Writer dword_writer(3);
  EXPECT_EQ(psfio_put_dword(&dword_writer.io, 0x864AB572), PSF_E_ERRNO);
  EXPECT_EQ(dword_writer.written(), (Bytes{0x72, 0xB5, 0x4A}));

  Writer run_writer(2);
  const std::uint8_t run[] = {1, 2, 3, 4};
  EXPECT_EQ(psfio_put_bytes(&run_writer.io, run, 4), PSF_E_ERRNO);
  EXPECT_EQ(run_writer.area, (Bytes{1, 2, 0xAA, 0xAA, 0xAA, 0xAA}));
}

// An `array_len` forced to -1 counts as nothing left: the read fails, and the write fails without
// moving `array_ptr` or touching the area.
TEST(PsfioMemory, NegativeLengthIsExhausted) {
  std::uint8_t area[4] = {7, 7, 7, 7};
  psfio io{};
  psfio_memory_reader(&io, nullptr, area, 4);
  io.array_len = -1;
  std::uint8_t byte = 0;
  EXPECT_EQ(psfio_get_byte(&io, &byte), PSF_E_NOTPSF);
  psfio_memory_writer(&io, nullptr, area, 4);
  io.array_len = -1;
  EXPECT_EQ(psfio_put_byte(&io, 1), PSF_E_ERRNO);
  EXPECT_EQ(io.array_ptr, area);
  EXPECT_EQ(area[0], 7);
}

// Sizes of 2^31 and up do not fit a signed 32-bit length; both reader and writer cap them at
// INT32_MAX instead of letting 0x80000000 turn negative.
TEST(PsfioMemory, AreaBeyondSignedRangeIsCappedNotNegative) {
  std::uint8_t area[1] = {0};
  for (std::uint32_t len : {0x80000000u, 0xFFFFFFFFu}) {
    psfio io{};
    psfio_memory_reader(&io, nullptr, area, len);
    EXPECT_EQ(io.array_len, INT32_MAX);
    EXPECT_EQ(io.known_len, INT32_MAX);
    psfio_memory_writer(&io, nullptr, area, len);
    EXPECT_EQ(io.array_len, INT32_MAX);
  }
}

// Filling with 0x5A first means any field a constructor skipped would keep that pattern; memory
// streams have no `fp`, file streams no array.
TEST(PsfioConstructors, SetEveryField) {
  psf_file font;
  std::uint8_t area[2] = {0, 0};
  psfio io;
  std::memset(&io, 0x5A, sizeof io);
  psfio_memory_writer(&io, &font, area, 2);
  EXPECT_EQ(io.psf, &font);
  EXPECT_EQ(io.readfunc, nullptr);
  EXPECT_NE(io.writefunc, nullptr);
  EXPECT_EQ(io.fp, nullptr);
  EXPECT_FALSE(io.len_known);

  std::memset(&io, 0x5A, sizeof io);
  psfio_file_reader(&io, &font, stdin);
  EXPECT_NE(io.readfunc, nullptr);
  EXPECT_EQ(io.writefunc, nullptr);
  EXPECT_EQ(io.fp, stdin);
  EXPECT_EQ(io.array_ptr, nullptr);
  EXPECT_EQ(io.array_len, 0);
  EXPECT_FALSE(io.len_known);
}

// Writes a dword and a UTF-8 value through a file, then reads them back with the lead byte fetched
// separately, as `psfio_get_utf8` expects.
TEST(PsfioFile, WritesAndReadsBack) {
  File fp(std::tmpfile());
  ASSERT_NE(fp, nullptr);
  psfio io{};
  psfio_file_writer(&io, nullptr, fp.get());
  ASSERT_EQ(psfio_put_dword(&io, 0x864AB572), PSF_E_OK);
  ASSERT_EQ(psfio_put_utf8(&io, 0x20AC), PSF_E_OK);
  // Switching the same FILE from output to input needs a positioning call between them, and the
  // reader must start at the first byte.
  std::rewind(fp.get());

  psfio_file_reader(&io, nullptr, fp.get());
  std::uint32_t magic = 0;
  std::uint8_t lead = 0;
  std::int32_t value = 0;
  ASSERT_EQ(psfio_get_dword(&io, &magic), PSF_E_OK);
  ASSERT_EQ(psfio_get_byte(&io, &lead), PSF_E_OK);
  ASSERT_EQ(psfio_get_utf8(&io, lead, &value), PSF_E_OK);
  EXPECT_EQ(magic, PSF2_MAGIC);
  EXPECT_EQ(value, 0x20AC);
  EXPECT_EQ(psfio_get_byte(&io, &lead), PSF_E_NOTPSF);
}

// A file opened "rb" refuses writes, and the file writer reports that as PSF_E_ERRNO.
TEST(PsfioFile, WriteToReadOnlyStreamFails) {
  testsupport::TempDir dir;
  const std::string path = dir.file("read-only");
  testsupport::write_file(path, Bytes{1});
  File fp(std::fopen(path.c_str(), "rb"));
  ASSERT_NE(fp, nullptr);
  psfio io{};
  psfio_file_writer(&io, nullptr, fp.get());
  EXPECT_EQ(psfio_put_byte(&io, 0x41), PSF_E_ERRNO);
}

// Runs long enough to move as blocks behave as runs of single bytes: the
// bytes read before the source ends stay, known_len counts them off, and a
// write stops at the end of the room.
TEST(PsfioRuns, BlocksBehaveAsSingleBytes) {
  // Each count is tried with one byte short, exactly enough, and three extra; for example count 8
  // with 7 bytes expects NOTPSF and 1..7 followed by one 0xEE.
  for (std::int32_t count : {7, 8, 9, 64}) {
    for (std::int32_t have : {count - 1, count, count + 3}) {
      SCOPED_TRACE(std::to_string(count) + " of " + std::to_string(have));
      Bytes source(static_cast<std::size_t>(have));
      for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i + 1);
      // Bytes past the end of the source keep 0xEE; only min(have, count) source bytes are
      // expected in the buffer.
      const int want = have >= count ? PSF_E_OK : PSF_E_NOTPSF;
      Bytes expected(static_cast<std::size_t>(count), 0xEE);
      std::copy_n(source.begin(), std::min(have, count), expected.begin());

      Reader reader(source);
      Bytes buf(static_cast<std::size_t>(count), 0xEE);
      EXPECT_EQ(psfio_get_bytes(&reader.io, buf.data(), count), want);
      EXPECT_EQ(buf, expected);
      // With enough bytes, `have` - `count` remain counted; otherwise every byte was consumed and
      // both lengths reach 0.
      EXPECT_EQ(reader.io.known_len, std::max(have - count, 0));
      EXPECT_EQ(reader.io.array_len, std::max(have - count, 0));

      File fp(std::tmpfile());
      ASSERT_NE(fp, nullptr);
      std::fwrite(source.data(), 1, source.size(), fp.get());
      std::rewind(fp.get());
      psfio io{};
      psfio_file_reader(&io, nullptr, fp.get());
      std::fill(buf.begin(), buf.end(), 0xEE);
      EXPECT_EQ(psfio_get_bytes(&io, buf.data(), count), want);
      EXPECT_EQ(buf, expected);

      // The room equals `have`, so the write fits exactly when the read succeeded, and area[have]
      // is the first guard byte.
      Writer writer(static_cast<std::uint32_t>(have));
      errno = 0;
      EXPECT_EQ(psfio_put_bytes(&writer.io, buf.data(), count),
                want == PSF_E_OK ? PSF_E_OK : PSF_E_ERRNO);
      EXPECT_EQ(writer.written(), Bytes(buf.begin(), buf.begin() + std::min(have, count)));
      EXPECT_EQ(writer.area[static_cast<std::size_t>(have)], 0xAA);
      if (want != PSF_E_OK) {
        EXPECT_EQ(errno, ENOSPC);
      }
    }
  }
}

TEST(PsfioRuns, FileRunsAreWrittenInOrder) {
  File fp(std::tmpfile());
  ASSERT_NE(fp, nullptr);
  psfio io{};
  psfio_file_writer(&io, nullptr, fp.get());
  Bytes run(100);
  for (std::size_t i = 0; i < run.size(); ++i)
    run[i] = static_cast<std::uint8_t>(3 * i);
  ASSERT_EQ(psfio_put_byte(&io, 0x41), PSF_E_OK);
  ASSERT_EQ(psfio_put_bytes(&io, run.data(), 100), PSF_E_OK);
  ASSERT_EQ(psfio_put_byte(&io, 0x42), PSF_E_OK);
  std::rewind(fp.get());
  Bytes back(102);
  ASSERT_EQ(std::fread(back.data(), 1, back.size(), fp.get()), back.size());
  EXPECT_EQ(back.front(), 0x41);
  EXPECT_EQ(Bytes(back.begin() + 1, back.end() - 1), run);
  EXPECT_EQ(back.back(), 0x42);
}

// A value paired with its expected encoded bytes.
struct Utf8Case {
  std::uint32_t value;
  Bytes form;
};

// Covers the first and last value of each length from one to six bytes. 0xD800, 0xFFFE and values
// past 0x10FFFF are encoded like any other. For example, 0x80 splits as 00010 000000, giving lead
// 110_00010 = C2 and continuation 10_000000 = 80.
const Utf8Case utf8_cases[] = {
    {0x00, {0x00}},
    {0x7F, {0x7F}},
    {0x80, {0xC2, 0x80}},
    {0x7FF, {0xDF, 0xBF}},
    {0x800, {0xE0, 0xA0, 0x80}},
    {0xD800, {0xED, 0xA0, 0x80}},
    {0xFFFE, {0xEF, 0xBF, 0xBE}},
    {0xFFFF, {0xEF, 0xBF, 0xBF}},
    {0x10000, {0xF0, 0x90, 0x80, 0x80}},
    {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
    {0x1FFFFF, {0xF7, 0xBF, 0xBF, 0xBF}},
    {0x200000, {0xF8, 0x88, 0x80, 0x80, 0x80}},
    {0x3FFFFFF, {0xFB, 0xBF, 0xBF, 0xBF, 0xBF}},
    {0x4000000, {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}},
    {0x7FFFFFFF, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
};

TEST(PsfioUtf8, EncodesShortestForm) {
  for (const Utf8Case &c : utf8_cases) {
    // The room equals the expected form's size, so a longer encoding would fail instead of
    // passing.
    Writer writer(static_cast<std::uint32_t>(c.form.size()));
    ASSERT_EQ(psfio_put_utf8(&writer.io, c.value), PSF_E_OK) << std::hex << c.value;
    EXPECT_EQ(writer.written(), c.form) << std::hex << c.value;
  }
}

TEST(PsfioUtf8, DecodesEachForm) {
  for (const Utf8Case &c : utf8_cases) {
    // Only the continuation bytes go in the stream; `array_len` ending at 0 shows that exactly
    // that many were consumed.
    Reader reader(Bytes(c.form.begin() + 1, c.form.end()));
    std::int32_t value = 0;
    ASSERT_EQ(psfio_get_utf8(&reader.io, c.form[0], &value), PSF_E_OK) << std::hex << c.value;
    EXPECT_EQ(static_cast<std::uint32_t>(value), c.value);
    EXPECT_EQ(reader.io.array_len, 0);
  }
}

// Overlong forms are accepted: E0 81 81 gives (0 << 12) | (1 << 6) | 1 = 0x41.
TEST(PsfioUtf8, DecodesOverlongForms) {
  const std::pair<Bytes, std::int32_t> cases[] = {
      {{0xC0, 0x80}, 0}, {{0xE0, 0x81, 0x81}, 0x41}, {{0xFC, 0x80, 0x80, 0x80, 0x80, 0x80}, 0}};
  for (const auto &[form, expected] : cases) {
    Reader reader(Bytes(form.begin() + 1, form.end()));
    std::int32_t value = -1;
    ASSERT_EQ(psfio_get_utf8(&reader.io, form[0], &value), PSF_E_OK);
    EXPECT_EQ(value, expected);
  }
}

// 0x80 and 0xBF are continuation bytes, and 0xFE and 0xFF lead no form; each is refused with
// 0xFFFD and no byte read, so `array_len` stays 2.
TEST(PsfioUtf8, RefusedLeadReadsNothingFurther) {
  for (std::uint8_t lead : {0x80, 0xBF, 0xFE, 0xFF}) {
    Reader reader({0x80, 0x80});
    std::int32_t value = 0;
    EXPECT_EQ(psfio_get_utf8(&reader.io, lead, &value), PSF_E_UNIDIR) << int{lead};
    EXPECT_EQ(value, 0xFFFD);
    EXPECT_EQ(reader.io.array_len, 2);
  }
}

// E0 needs two continuation bytes; 0x41 is not one, yet both 0x41 and 0x42 are consumed, leaving
// 1. The second case fails only on the last byte, 0xC0.
TEST(PsfioUtf8, BadContinuationConsumesWholeForm) {
  Reader reader({0x41, 0x42, 0x43});
  std::int32_t value = 0;
  EXPECT_EQ(psfio_get_utf8(&reader.io, 0xE0, &value), PSF_E_UNIDIR);
  EXPECT_EQ(value, 0xFFFD);
  EXPECT_EQ(reader.io.array_len, 1);

  Reader late({0x80, 0x80, 0xC0});
  EXPECT_EQ(psfio_get_utf8(&late.io, 0xF0, &value), PSF_E_UNIDIR);
  EXPECT_EQ(value, 0xFFFD);
}

// F0 needs three continuation bytes and only two are present.
TEST(PsfioUtf8, FormCutShortIsRefused) {
  Reader reader({0x80, 0x80});
  std::int32_t value = 0;
  EXPECT_EQ(psfio_get_utf8(&reader.io, 0xF0, &value), PSF_E_UNIDIR);
  EXPECT_EQ(value, 0xFFFD);
}

// Six bytes hold 31 bits, so values of 2^31 and up fail with EILSEQ before any byte is written.
TEST(PsfioUtf8, ValueBeyondThirtyOneBitsWritesNothing) {
  for (std::uint32_t value : {0x80000000u, 0xFFFFFFFFu}) {
    Writer writer(8);
    errno = 0;
    EXPECT_EQ(psfio_put_utf8(&writer.io, value), PSF_E_ERRNO);
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(writer.used(), 0);
  }
}

// 0x800 takes three bytes; with room for two, E0 A0 are written before the third fails.
TEST(PsfioUtf8, FormThatDoesNotFitFails) {
  Writer writer(2);
  EXPECT_EQ(psfio_put_utf8(&writer.io, 0x800), PSF_E_ERRNO);
  EXPECT_EQ(writer.written(), (Bytes{0xE0, 0xA0}));
}

}  // namespace

// Reading text font descriptions in-process on temporary streams, with the
// reports collected, and writing the fonts read as PSF bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "psfdesc.h"
#include "psflib.h"
#include "testsupport.h"

namespace desc_test {

using testsupport::Bytes;

// The description of two 8x4 glyphs with Unicode values used across the suites.
inline const std::string kWorkedExample =
    "// two glyphs, 8 by 4\n"
    "%PSF2\n"
    "Version: 0\n"
    "Flags: 1\n"
    "Length: 2\n"
    "Width: 8\n"
    "Height: 4\n"
    "%\n"
    "Unicode: [00000041];\n"
    "Bitmap: --####--\n"
    "-#----#-\n"
    "-######-\n"
    "-#----#-\n"
    "%\n"
    "Bitmap: ######-- -#----#- -#####-- -######-\n"
    "Unicode: [00000042];[00000392];\n"
    "%\n";

// Owns a temporary stdio stream.
class TempStream {
 public:
  TempStream() : fp_(std::tmpfile()) {
    if (fp_ == nullptr) throw std::runtime_error("tmpfile failed");
  }
  explicit TempStream(const std::string &text) : TempStream() {
    std::fwrite(text.data(), 1, text.size(), fp_);
    std::rewind(fp_);
  }
  ~TempStream() { std::fclose(fp_); }
  TempStream(const TempStream &) = delete;
  TempStream &operator=(const TempStream &) = delete;

  std::FILE *get() const { return fp_; }
  std::string contents() const {
    std::string data;
    std::fflush(fp_);
    std::rewind(fp_);
    for (int c; (c = std::getc(fp_)) != EOF;)
      data += static_cast<char>(c);
    return data;
  }
  Bytes bytes() const {
    const std::string data = contents();
    return Bytes(data.begin(), data.end());
  }

 private:
  std::FILE *fp_;
};

// Owns a psf_file and releases it.
class Font {
 public:
  Font() { psf_file_new(&font_); }
  ~Font() { psf_file_delete(&font_); }
  Font(const Font &) = delete;
  Font &operator=(const Font &) = delete;
  psf_file *get() { return &font_; }
  psf_file *operator->() { return &font_; }

 private:
  psf_file font_;
};

struct Outcome {
  bool ok = false;
  std::string message;  // the returned message when not ok
  Bytes out;            // the PSF file written from the font read
  std::string err;      // the reports
};

// Reads text as a description from a stream (or from memory), then reshapes
// the font as asked and writes it as a PSF file, as glyvane does.
inline Outcome convert_from(const std::string &text, bool from_memory, bool psf1, bool psf2) {
  TempStream in(text);
  TempStream reports;
  Font font;
  Outcome outcome;
  const char *message =
      from_memory ? psf_text_read_memory(font.get(), text.data(), text.size(), reports.get())
                  : psf_text_read(font.get(), in.get(), reports.get());
  int rc = PSF_E_OK;
  if (message == nullptr && psf1) rc = psf_force_v1(font.get());
  if (message == nullptr && rc == PSF_E_OK && psf2) rc = psf_force_v2(font.get());
  TempStream out;
  if (message == nullptr && rc == PSF_E_OK) rc = psf_file_write(font.get(), out.get());
  if (message == nullptr && rc != PSF_E_OK) message = psf_error_string(rc);
  outcome.ok = message == nullptr;
  if (message != nullptr) outcome.message = message;
  outcome.out = out.bytes();
  outcome.err = reports.contents();
  return outcome;
}

// convert_from for a stream, checked against the same from memory.
inline Outcome convert(const std::string &text, bool psf1 = false, bool psf2 = false) {
  Outcome streamed = convert_from(text, false, psf1, psf2);
  Outcome in_memory = convert_from(text, true, psf1, psf2);
  EXPECT_EQ(in_memory.ok, streamed.ok);
  EXPECT_EQ(in_memory.message, streamed.message);
  EXPECT_EQ(in_memory.out, streamed.out);
  EXPECT_EQ(in_memory.err, streamed.err);
  return streamed;
}

using testsupport::psf2_header;
using testsupport::put32;

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Header of a font of Length glyphs, closed by the "%" on line 7.
inline std::string header(int flags, int length, int width, int height) {
  return "%PSF2\nVersion: 0\nFlags: " + std::to_string(flags) +
         "\nLength: " + std::to_string(length) + "\nWidth: " + std::to_string(width) +
         "\nHeight: " + std::to_string(height) + "\n%\n";
}

// The bitmaps of a PSF2 file: count glyphs of charlen bytes after the header.
inline Bytes bitmaps(const Bytes &out, std::size_t count, std::size_t charlen) {
  if (out.size() < 32 + count * charlen) return {};
  return Bytes(out.begin() + 32, out.begin() + 32 + static_cast<long>(count * charlen));
}

}  // namespace desc_test

// Running the glyvane converter in-process on temporary streams, with its
// standard error captured, and building expected PSF bytes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "glyvane_convert.h"
#include "testsupport.h"

namespace glyvane_test {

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

inline Bytes read_stream(std::FILE *fp) {
  Bytes data;
  std::rewind(fp);
  for (int c; (c = std::getc(fp)) != EOF;)
    data.push_back(static_cast<std::uint8_t>(c));
  return data;
}

inline std::FILE *stream_holding(const std::string &text) {
  std::FILE *fp = std::tmpfile();
  if (fp == nullptr) throw std::runtime_error("tmpfile failed");
  std::fwrite(text.data(), 1, text.size(), fp);
  std::rewind(fp);
  return fp;
}

// What the standard error receives while action runs.
inline std::string capture_stderr(const std::function<void()> &action) {
  std::fflush(stderr);
  std::FILE *sink = std::tmpfile();
  const int saved = ::dup(2);
  ::dup2(::fileno(sink), 2);
  action();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  Bytes captured = read_stream(sink);
  std::fclose(sink);
  return std::string(captured.begin(), captured.end());
}

struct Outcome {
  bool ok = false;
  std::string message;  // the returned message when not ok
  Bytes out;            // what was written to the output stream
  std::string err;      // what was reported on the standard error
};

// Runs one conversion with the given entry (glyvane_convert or cnv_execute).
inline Outcome run_on(const std::string &text,
                      const std::function<const char *(std::FILE *, std::FILE *)> &entry) {
  std::FILE *in = stream_holding(text);
  std::FILE *out = std::tmpfile();
  const char *message = nullptr;
  Outcome outcome;
  outcome.err = capture_stderr([&] { message = entry(in, out); });
  outcome.ok = message == nullptr;
  if (message != nullptr) outcome.message = message;
  outcome.out = read_stream(out);
  std::fclose(in);
  std::fclose(out);
  return outcome;
}

inline Outcome convert(const std::string &text, bool psf1 = false, bool psf2 = false) {
  return run_on(text, [&](std::FILE *in, std::FILE *out) {
    psf_file font;
    return glyvane_convert(&font, in, out, psf1, psf2);
  });
}

using testsupport::psf2_header;
using testsupport::put32;

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace glyvane_test

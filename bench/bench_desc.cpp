// The text font description: writing a font of the whole BMP as a
// description, and reading that description back from memory and from a
// file, beside a description of the same font drawn as a person would.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "psfdesc.h"

namespace {

constexpr std::uint32_t kHeight = 16;

psf_file *whole_bmp_font() {
  static bench::Font font;
  static const bool made = (bench::make_font(font.get(), bench::kFullBmp, kHeight), true);
  (void)made;
  return font.get();
}

// The description that psf_text_write gives for the font, or empty.
std::string written_description(const psf_file *font) {
  char *text = nullptr;
  std::size_t size = 0;
  std::FILE *out = open_memstream(&text, &size);
  if (out == nullptr) return {};
  const int rc = psf_text_write(font, out);
  std::fclose(out);
  std::string description = rc == PSF_E_OK ? std::string(text, size) : std::string();
  std::free(text);
  return description;
}

const std::string &cached_description() {
  static const std::string description = written_description(whole_bmp_font());
  return description;
}

// Whether font has the bitmaps and glyph count of the whole-BMP font.
bool same_glyphs(const psf_file *font) {
  const psf_file *want = whole_bmp_font();
  return font->psf_length == want->psf_length && font->psf_charlen == want->psf_charlen &&
         std::memcmp(font->psf_data, want->psf_data,
                     std::size_t{want->psf_length} * want->psf_charlen) == 0;
}

void BM_TextWrite(benchmark::State &state) {
  psf_file *font = whole_bmp_font();
  std::vector<char> buffer(cached_description().size() + 1);
  long written = 0;
  for (auto _ : state) {
    std::FILE *out = fmemopen(buffer.data(), buffer.size(), "w");
    const int rc = out != nullptr ? psf_text_write(font, out) : PSF_E_ERRNO;
    if (out != nullptr) {
      written = std::ftell(out);
      std::fclose(out);
    }
    if (rc != PSF_E_OK) {
      bench::fail(std::string("psf_text_write: ") + psf_error_string(rc));
      state.SkipWithError("psf_text_write failed");
      break;
    }
  }
  if (written != static_cast<long>(cached_description().size()) ||
      std::memcmp(buffer.data(), cached_description().data(), cached_description().size()) != 0)
    bench::fail("psf_text_write wrote another description than before");
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(cached_description().size()));
}
BENCHMARK(BM_TextWrite)->Unit(benchmark::kMillisecond);

// Reads description once per iteration, from memory or from a regular file.
void read_benchmark(benchmark::State &state, const std::string &description, bool from_file) {
  std::FILE *file = nullptr;
  if (from_file) {
    file = std::tmpfile();
    if (file == nullptr ||
        std::fwrite(description.data(), 1, description.size(), file) != description.size()) {
      bench::fail("tmpfile");
      state.SkipWithError("tmpfile failed");
      return;
    }
  }
  for (auto _ : state) {
    bench::Font font;
    const char *message = nullptr;
    if (from_file) {
      std::rewind(file);
      message = psf_text_read(font.get(), file, nullptr);
    } else {
      message = psf_text_read_memory(font.get(), description.data(), description.size(), nullptr);
    }
    if (message != nullptr || !same_glyphs(font.get())) {
      bench::fail(std::string("psf_text_read: ") + (message ? message : "other glyphs"));
      state.SkipWithError("psf_text_read failed");
      break;
    }
  }
  if (file != nullptr) std::fclose(file);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(description.size()));
}

void BM_TextReadWritten(benchmark::State &state) {
  read_benchmark(state, cached_description(), state.range(0) != 0);
}
BENCHMARK(BM_TextReadWritten)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same font as bench_inputs draws it by hand: rows on the Bitmap line's
// heels, no comments.
void BM_TextReadHandWritten(benchmark::State &state) {
  static const std::string description = bench::font_description(bench::kFullBmp, kHeight);
  read_benchmark(state, description, false);
}
BENCHMARK(BM_TextReadHandWritten)->Unit(benchmark::kMillisecond);

}  // namespace

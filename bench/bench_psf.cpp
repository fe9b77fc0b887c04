// The PSF library's hot paths: reading and writing a font in memory, looking
// glyphs up by code point and through a codepage mapping, and reading the
// Unicode text notation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "bench_inputs.h"
#include "mappings.h"
#include "psflib.h"

namespace {

constexpr std::uint32_t kHeight = 16;
constexpr int kCp437 = 17;  // positions in builtin_codepages
constexpr int kCp864 = 29;

// Each count's file is built once and kept in the static map. std::map never moves an element on
// insertion, so returned references stay valid.
const std::vector<std::uint8_t> &cached_file(std::uint32_t count) {
  static std::map<std::uint32_t, std::vector<std::uint8_t>> files;
  auto found = files.find(count);
  if (found == files.end()) found = files.emplace(count, bench::font_file(count, kHeight)).first;
  return found->second;
}

// Fonts are held through unique_ptr because Font can be neither copied nor moved. Each one is
// filled once, on its first request.
psf_file *cached_font(std::uint32_t count) {
  static std::map<std::uint32_t, std::unique_ptr<bench::Font>> fonts;
  auto found = fonts.find(count);
  if (found == fonts.end()) {
    found = fonts.emplace(count, std::make_unique<bench::Font>()).first;
    bench::make_font(found->second->get(), count, kHeight);
  }
  return found->second->get();
}

// Registers four argument pairs: 4096 and 65536 glyphs, each with code page 437 and code page 864.
void count_and_codepage(benchmark::internal::Benchmark *bench) {
  for (int count : {4096, 65536})
    for (int codepage : {kCp437, kCp864})
      bench->Args({count, codepage});
}

void BM_PsfMemoryRead(benchmark::State &state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  const std::vector<std::uint8_t> &bytes = cached_file(count);
  for (auto _ : state) {
    // A fresh Font each iteration means psf_file_new and psf_file_delete are timed along with the
    // read.
    bench::Font font;
    if (psf_memory_read(font.get(), bytes.data(), static_cast<std::uint32_t>(bytes.size())) !=
            PSF_E_OK ||
        font.get()->psf_length != count) {
      bench::fail("psf_memory_read");
      state.SkipWithError("psf_memory_read failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_PsfMemoryRead)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_PsfMemoryWrite(benchmark::State &state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  psf_file *font = cached_font(count);
  const std::vector<std::uint8_t> &expected = cached_file(count);
  // The buffer is exactly the size of the psf_file_write bytes, and after the loop it must match
  // them byte for byte.
  std::vector<std::uint8_t> buffer(expected.size());
  for (auto _ : state) {
    if (psf_memory_write(font, buffer.data(), static_cast<std::uint32_t>(buffer.size())) !=
        PSF_E_OK) {
      bench::fail("psf_memory_write");
      state.SkipWithError("psf_memory_write failed");
      break;
    }
    // Keeps the writes into buffer from being treated as dead stores.
    benchmark::ClobberMemory();
  }
  if (buffer != expected) bench::fail("psf_memory_write wrote other bytes than psf_file_write");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
}
BENCHMARK(BM_PsfMemoryWrite)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

// The glyph found for a code point must be the one generated for it.
void check_found(std::uint32_t count, std::int32_t glyph, std::uint32_t code_point,
                 const char *operation) {
  // Fails for a negative glyph, a glyph past the font's end, or a glyph generated for another code
  // point.
  if (glyph < 0 || static_cast<std::uint32_t>(glyph) >= count ||
      bench::glyph_code_point(count, static_cast<std::uint32_t>(glyph)) != code_point)
    bench::fail(std::string(operation) + " found the wrong glyph");
}

// Looks up the first value of each of the codepage's 256 lists.
void BM_UnicodeLookup(benchmark::State &state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  const psf_mapping *map = builtin_codepages[state.range(1)];
  const psf_file *font = cached_font(count);
  // Null or empty lists are skipped, so wanted can hold fewer than 256 code points.
  std::vector<std::uint32_t> wanted;
  for (const std::uint32_t *list : map->pm_lists)
    if (list != nullptr && *list != PSF_MAP_END) wanted.push_back(*list);
  int found = 0;
  for (std::uint32_t code_point : wanted) {
    std::int32_t glyph = -1;
    // A code point missing from the font, as many are in the 4096-glyph font, is not counted. Only
    // hits are checked.
    if (psf_unicode_lookup(font, code_point, &glyph) != PSF_E_OK) continue;
    check_found(count, glyph, code_point, "psf_unicode_lookup");
    ++found;
  }
  // The timed loop ignores results. DoNotOptimize keeps both the call and its output alive.
  for (auto _ : state)
    for (std::uint32_t code_point : wanted) {
      std::int32_t glyph = -1;
      benchmark::DoNotOptimize(psf_unicode_lookup(font, code_point, &glyph));
      benchmark::DoNotOptimize(glyph);
    }
  state.SetLabel(map->pm_name);
  // found comes from the untimed pass above and shows how many lookups succeeded.
  state.counters["found"] = found;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(wanted.size()));
}
BENCHMARK(BM_UnicodeLookup)->Apply(count_and_codepage)->Unit(benchmark::kMicrosecond);

void BM_UnicodeLookupMap(benchmark::State &state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  const psf_mapping *map = builtin_codepages[state.range(1)];
  const psf_file *font = cached_font(count);
  int found = 0;
  for (std::uint16_t code = 0; code < 256; ++code) {
    std::int32_t glyph = -1;
    std::uint32_t code_point = 0;
    // lookupmap reports the glyph and the code point it matched, and check_found ties the two
    // together.
    if (psf_unicode_lookupmap(font, map, code, &glyph, &code_point) != PSF_E_OK) continue;
    check_found(count, glyph, code_point, "psf_unicode_lookupmap");
    ++found;
  }
  for (auto _ : state)
    for (std::uint16_t code = 0; code < 256; ++code) {
      std::int32_t glyph = -1;
      std::uint32_t code_point = 0;
      benchmark::DoNotOptimize(psf_unicode_lookupmap(font, map, code, &glyph, &code_point));
      benchmark::DoNotOptimize(glyph);
    }
  state.SetLabel(map->pm_name);
  state.counters["found"] = found;
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_UnicodeLookupMap)->Apply(count_and_codepage)->Unit(benchmark::kMicrosecond);

// Fills a fresh directory of 65,536 glyphs from the text notation, as
// glyvane does for a whole font.
void BM_UnicodeFromString(benchmark::State &state) {
  const std::uint32_t count = bench::kFullBmp;
  // The notations and the expected entry count are built once, outside the timing.
  const std::vector<std::string> texts = bench::glyph_notations(count);
  std::uint32_t nodes = 0;
  // The check after parsing expects one directory entry per list value, sequence marks included.
  for (std::uint32_t glyph = 0; glyph < count; ++glyph)
    nodes += static_cast<std::uint32_t>(bench::glyph_entries(count, glyph).size());
  bench::Font font;
  // A height of 1 is enough, because only the Unicode directory is exercised.
  if (psf_file_create(font.get(), 8, 1, count, 1) != PSF_E_OK) {
    bench::fail("psf_file_create");
    state.SkipWithError("psf_file_create failed");
    return;
  }
  for (auto _ : state) {
    // A fresh directory is made, untimed, each iteration. Its result starts the chain, so a
    // failure skips parsing and reaches the error branch.
    state.PauseTiming();
    const int created = psf_file_create_unicode(font.get());
    state.ResumeTiming();
    int result = created;
    for (std::uint32_t glyph = 0; glyph < count && result == PSF_E_OK; ++glyph)
      result = psf_unicode_from_string(font.get(), static_cast<std::uint16_t>(glyph),
                                       texts[glyph].c_str());
    if (result != PSF_E_OK || font.get()->psf_dirents_used != nodes) {
      bench::fail("psf_unicode_from_string");
      state.SkipWithError("psf_unicode_from_string failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_UnicodeFromString)->Unit(benchmark::kMillisecond);

}  // namespace

// The text font converter on an in-memory description, through the entry
// point the two-file shell calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_inputs.h"
#include "cnvshell.h"

namespace {

void BM_GlyvaneConvert(benchmark::State &state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  std::string description = bench::font_description(count, 16);
  const std::vector<std::uint8_t> expected = bench::font_file(count, 16);
  // The buffer is one byte longer than the expected font, so an output that runs past the expected
  // length shows up as a different written size instead of being cut off exactly at the expected
  // size.
  std::vector<std::uint8_t> output(expected.size() + 1);
  long written = 0;
  for (auto _ : state) {
    // Both streams are reopened every iteration, so each conversion reads the description from its
    // start and writes the output from the buffer's first byte.
    std::FILE *in = fmemopen(description.data(), description.size(), "r");
    std::FILE *out = fmemopen(output.data(), output.size(), "w");
    const char *message = in && out ? cnv_execute(in, out) : "fmemopen failed";
    if (out != nullptr) {
      // The position is read before fclose, so after the loop written holds the size from the last
      // iteration only.
      written = std::ftell(out);
      std::fclose(out);
    }
    if (in != nullptr) std::fclose(in);
    if (message != nullptr) {
      bench::fail(std::string("cnv_execute: ") + message);
      state.SkipWithError("cnv_execute failed");
      break;
    }
  }
  // Only the last iteration's output is checked. A mismatch goes through bench::fail, so the
  // program exits with a failure while the timing still stands.
  if (written != static_cast<long>(expected.size()) ||
      !std::equal(expected.begin(), expected.end(), output.begin()))
    bench::fail("glyvane wrote another font than the description gives");
  // Throughput is counted in bytes of the input description, not of the written font.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(description.size()));
}
BENCHMARK(BM_GlyvaneConvert)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace

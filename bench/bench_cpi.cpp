// DRFONT pooling of a model built like pagoril's: every built-in codepage
// (or a quarter of them) with fonts of 8x16, 8x14 and 8x8.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_inputs.h"
#include "cpi.h"

namespace {

void BM_CpiCrush(benchmark::State &state) {
  const auto codepages = static_cast<int>(state.range(0));
  std::uint32_t pooled = 0;
  for (auto _ : state) {
    state.PauseTiming();
    cpi_file model;
    bool built =
        cpi_new(&model, CPI_LAYOUT_FONT) == PSF_E_OK && bench::make_cpi_model(&model, codepages);
    state.ResumeTiming();
    const int result = built ? cpi_crush(&model) : PSF_E_NOMEM;
    state.PauseTiming();
    const bool pooled_ok =
        result == PSF_E_OK && model.cpi_nblocks == 3 && model.cpi_blocks[0].drf_charlen > 0;
    if (pooled_ok)
      pooled = model.cpi_blocks[0].drf_datalen /
               static_cast<std::uint32_t>(model.cpi_blocks[0].drf_charlen);
    cpi_delete(&model);
    state.ResumeTiming();
    if (!pooled_ok) {
      bench::fail("cpi_crush");
      state.SkipWithError("cpi_crush failed");
      break;
    }
  }
  state.counters["pooled"] = pooled;
  state.SetItemsProcessed(state.iterations() * codepages * 256);
}
BENCHMARK(BM_CpiCrush)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond);

}  // namespace

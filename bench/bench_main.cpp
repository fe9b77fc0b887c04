// Entry point of the benchmark programs: runs the selected benchmarks and
// fails when a setup or a result check failed (never because of a time).
#include <benchmark/benchmark.h>

#include "bench_inputs.h"

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return bench::failures() == 0 ? 0 : 1;
}

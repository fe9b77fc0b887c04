#!/bin/sh
# Runs every libFuzzer target of an existing fuzz build for SECONDS each, over
# a scratch copy of its committed corpus (which is never changed), and fails
# when any target finds a crash, a leak, a timeout or an excess of memory.
#
#   fuzz/run_fuzzers.sh SECONDS [BUILD_FOLDER]
#
# BUILD_FOLDER defaults to build-fuzz/ next to this folder (the "fuzz" preset);
# nothing is built here. FUZZ_JOBS (default 2) targets run at once. Inputs that
# fail are kept in the scratch folder printed at the end; copy the ones worth
# keeping into fuzz/corpus/<target>/ so that the replay tests catch them.
set -u

seconds=${1:?usage: run_fuzzers.sh SECONDS [BUILD_FOLDER]}
here=$(cd "$(dirname "$0")" && pwd)
build=${2:-$here/../build-fuzz}
jobs=${FUZZ_JOBS:-2}

targets=$(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort)
if [ -z "$targets" ]; then
  echo "run_fuzzers.sh: no fuzz targets in $build/fuzz (configure and build the fuzz preset)" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/psf-fuzz-run.XXXXXX")
# A huge allocation that the system refuses is the out-of-memory path of the
# code under test; the memory limit of libFuzzer still catches real growth.
ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1}
export ASAN_OPTIONS

run_one() {
  target=$1
  name=${target##*/fuzz_}
  work=$scratch/$name
  mkdir -p "$work/corpus" "$work/artifacts"
  if [ -d "$here/corpus/$name" ]; then
    cp "$here/corpus/$name/"* "$work/corpus/" 2>/dev/null
  fi
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -malloc_limit_mb=65536 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
    echo "ok     $name: ${runs:-?} runs"
  else
    echo "FAILED $name (log: $work/log, inputs: $work/artifacts/)"
    grep -E 'ERROR|SUMMARY|property does not hold|Test unit written' "$work/log" | head -20
    touch "$work/failed"
  fi
}

running=0
for target in $targets; do
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait

if ls "$scratch"/*/failed >/dev/null 2>&1; then
  echo "run_fuzzers.sh: failures found; everything is kept in $scratch" >&2
  exit 1
fi
rm -rf "$scratch"
exit 0

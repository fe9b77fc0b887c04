// Linked only into the test builds of the programs: before main runs, makes
// the n-th allocation of the seam fail, n read from PSF_TEST_FAIL_ALLOC, and
// at exit writes the number of allocations made to the file named by
// PSF_TEST_ALLOC_COUNT, so that a test can tell when n was never reached.
#include <cstdio>
#include <cstdlib>

#include "psfalloc.h"

namespace {

void report_count() {
  const char *path = std::getenv("PSF_TEST_ALLOC_COUNT");
  if (path == nullptr) return;
  if (std::FILE *fp = std::fopen(path, "w")) {
    std::fprintf(fp, "%lu\n", psf_alloc_count());
    std::fclose(fp);
  }
}

struct Hook {
  Hook() {
    if (const char *n = std::getenv("PSF_TEST_FAIL_ALLOC")) {
      psf_alloc_fail_at(std::strtoul(n, nullptr, 10));
      std::atexit(report_count);
    }
  }
} hook;

}  // namespace

// Allocation seam with a failure hook for tests.
#include "psfalloc.h"

#include <cstdint>
#include <cstdlib>

namespace {

unsigned long fail_at = 0;  // 0: never fail
unsigned long alloc_calls = 0;
std::size_t size_limit = 0;  // 0: no cap

// Counts one allocation and tells whether the hooks want it to fail.
bool should_fail(std::size_t size) {
  ++alloc_calls;
  return (fail_at != 0 && alloc_calls == fail_at) || (size_limit != 0 && size > size_limit);
}

}  // namespace

void *psf_malloc(std::size_t size) {
  if (should_fail(size)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void *psf_calloc(std::size_t count, std::size_t size) {
  std::size_t total;
  if (__builtin_mul_overflow(count, size, &total)) total = SIZE_MAX;
  if (should_fail(total)) return nullptr;
  if (count == 0 || size == 0) return std::calloc(1, 1);
  return std::calloc(count, size);  // calloc refuses count * size overflow
}

void *psf_realloc(void *block, std::size_t size) {
  if (should_fail(size)) return nullptr;
  return std::realloc(block, size == 0 ? 1 : size);
}

void psf_free(void *block) {
  std::free(block);
}

void psf_alloc_fail_at(unsigned long n) {
  fail_at = n;
  alloc_calls = 0;
}

void psf_alloc_limit(std::size_t max_bytes) {
  size_limit = max_bytes;
}

unsigned long psf_alloc_count(void) {
  return alloc_calls;
}

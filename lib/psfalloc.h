// The one allocation seam of the library folders (fonts, mappings, CPI).
// Every heap block they use comes from here, so a test can make the n-th
// allocation fail and check that nothing leaks and nothing is half-changed.
#pragma once

#include <cstddef>

void *psf_malloc(std::size_t size);
void *psf_calloc(std::size_t count, std::size_t size);  // zeroed; refuses overflow
void *psf_realloc(void *block, std::size_t size);       // old block kept on failure
void psf_free(void *block);

// Test hook: the n-th allocation from now fails (1 = the very next one);
// 0 turns failures off. Counting restarts at each call.
void psf_alloc_fail_at(unsigned long n);

// Test hook: every allocation of more than max_bytes fails, as on a machine
// with little memory; 0 (the default) turns the cap off. Lets fuzzing follow
// inputs that describe huge fonts without spending the time and memory they
// ask for.
void psf_alloc_limit(std::size_t max_bytes);

// Allocations (malloc, calloc and realloc calls) made since the last
// psf_alloc_fail_at call; lets a test walk every allocation of an operation.
unsigned long psf_alloc_count(void);

// The multi-file shell's growable name array.
#include "cnvnames.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace shell {

namespace {

// Starting capacity of the pointer array; add_fname doubles it each time it fills, so 10 becomes
// 20, then 40.
constexpr int initial_room = 10;

}  // namespace

NameList::~NameList() {
  // Frees only the pointer array: copied names are released with copies_, and names that were not
  // copied belong to the caller.
  psf_free(fname_);
}

bool NameList::init() {
  fname_ = static_cast<char **>(psf_malloc(initial_room * sizeof(char *)));
  if (fname_ == nullptr) return false;
  mfname_ = initial_room;
  return true;
}

bool NameList::add_fname(char *name, bool copy) {
  if (copy) {
    const std::size_t size = std::strlen(name) + 1;
    CharBlock block = allocate_chars(size);
    if (!block) return false;
    std::memcpy(block.get(), name, size);
    name = block.get();
    try {
      copies_.push_back(std::move(block));
    } catch (const std::bad_alloc &) {
      return false;
    }
  }
  // Needs init to have succeeded; this slot is free because the array grows as soon as it fills.
  fname_[nfname_++] = name;
  if (nfname_ < mfname_) return true;

  // Keeps the doubling below from overflowing int.
  if (mfname_ > INT_MAX / 2) return false;
  const int room = mfname_ * 2;
  void *grown = psf_realloc(fname_, std::size_t(room) * sizeof(char *));
  if (grown == nullptr) return false;
  fname_ = static_cast<char **>(grown);
  mfname_ = room;
  return true;
}

int nomem() {
  std::fputs("Out of memory building argument list\n", stderr);
  return 1;
}

}  // namespace shell

// The multi-file shell's name array: the names handed to cnv_multi, taken
// from the command line or copied from list files.
#pragma once

#include <vector>

#include "cnvblock.h"

namespace shell {

class NameList {
 public:
  NameList() = default;
  NameList(const NameList &) = delete;
  NameList &operator=(const NameList &) = delete;
  ~NameList();

  // Makes room for the first names; false when memory runs out.
  bool init();

  // Appends name, as an owned copy or pointing at the caller's text, which
  // must then outlive the list. The array grows when this fills it, so it is
  // never full between calls. False when memory runs out.
  bool add_fname(char *name, bool copy);

  int count() const { return nfname_; }
  char **names() const { return fname_; }

 private:
  char **fname_ = nullptr;
  int nfname_ = 0;
  int mfname_ = 0;
  std::vector<CharBlock> copies_;
};

// Reports that the name array cannot grow; returns the exit status.
int nomem();

}  // namespace shell

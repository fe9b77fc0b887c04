// List files of the multi-file shell: "@path" arguments whose lines hold
// further names, separated by blanks and tabs.
#pragma once

#include "cnvnames.h"

namespace shell {

// Appends copies of the names that the list file at path holds, in order.
// Lines are cut to their first 511 characters; a piece that begins with the
// DOS end-of-file mark (character 26) is skipped. False when the run ends: the
// file cannot be opened or read, or memory runs out, each already reported.
bool parse_listfile(const char *path, NameList &names);

}  // namespace shell

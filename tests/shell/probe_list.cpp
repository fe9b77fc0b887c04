// Probe converter for the multi-file shell: writes the options it got, then
// its input names, one a line; a name FAIL makes it fail after writing.
#include <cstdio>
#include <cstring>

#include "cnvshell.h"
#include "probe_options.h"

const char *cnv_progname = "LISTPROBE";

bool cnv_has_output(void) {
  return !probe_listing_only();
}

const char *cnv_multi(int count, char **names, std::FILE *output) {
  probe_write_options(output);
  bool fail = false;
  for (int i = 0; i < count; ++i) {
    std::fprintf(output, "%s\n", names[i]);
    if (std::strcmp(names[i], "FAIL") == 0) fail = true;
  }
  return fail ? "Listing failed" : nullptr;
}

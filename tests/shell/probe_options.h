// Option handling shared by the probe converters that the shell tests link
// with each shell: options are recorded for the output, "bad" is refused and
// "failat=N" makes the N-th following allocation fail.
#pragma once

#include <cstdio>

// Writes one line per accepted option, in the order given.
void probe_write_options(std::FILE *output);

// True once the option "listonly" was given.
bool probe_listing_only();

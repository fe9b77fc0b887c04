// Probe converter for the two-file shell: writes the options it got, then
// copies its input; an input that holds FAIL makes it fail after writing.
#include <cstdio>
#include <string>

#include "cnvshell.h"
#include "probe_options.h"

const char *cnv_progname = "COPYPROBE";

void cnv_name_input(const char * /*name*/) {}

const char *cnv_execute(std::FILE *input, std::FILE *output) {
  probe_write_options(output);
  std::string text;
  for (int c; (c = std::getc(input)) != EOF;)
    text += char(c);
  std::fwrite(text.data(), 1, text.size(), output);
  return text.find("FAIL") == std::string::npos ? nullptr : "Conversion failed";
}

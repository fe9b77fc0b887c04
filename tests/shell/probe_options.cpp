// Option and help entry points of the probe converters.
#include "probe_options.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "cnvshell.h"
#include "psfalloc.h"

namespace {

std::string recorded_options;
std::string message;
std::string help_text;
bool listing_only = false;

}  // namespace

const char *cnv_set_option(int long_form, char *name, const char *value) {
  if (std::strcmp(name, "bad") == 0) {
    message = "Refused option '" + std::string(name) + "'";
    return message.c_str();
  }
  if (std::strcmp(name, "failat") == 0) psf_alloc_fail_at(std::strtoul(value, nullptr, 10));
  if (std::strcmp(name, "listonly") == 0) listing_only = true;
  // A value given as "name=" shows as [], one not given at all as no brackets.
  recorded_options += "option " + std::to_string(long_form) + " [" + name + "]" +
                      (value != nullptr ? std::string(" [") + value + "]" : std::string()) + "\n";
  return nullptr;
}

const char *cnv_help(void) {
  help_text = "Usage: " + std::string(cnv_progname) + " [options] names";
  return help_text.c_str();
}

void probe_write_options(std::FILE *output) {
  std::fputs(recorded_options.c_str(), output);
}

bool probe_listing_only() {
  return listing_only;
}

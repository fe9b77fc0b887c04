// glyvane: compiles a text font description into a PSF font. This unit holds
// the converter's settings and the entry points that the two-file shell calls.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "cnvshell.h"
#include "glyvane_convert.h"
#include "psflib.h"

const char *cnv_progname = "GLYVANE";

namespace {

int v1 = 0;  // option psf1 given
int v2 = 0;  // option psf2 given
char helpbuf[2048];
psf_file psf;

// Longest part of an unknown option's name that is repeated in the message.
constexpr int MAX_OPTION_NAME = 2000;

constexpr char HELP_OPTIONS[] =
    "Options:\n\n"
    "--psf1: Save in PSF1 format.\n"
    "--psf2: Save in PSF2 format.\n";

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

const char *cnv_set_option(int /*long_form*/, char *name, const char *value) {
  int *flag = equals_ignoring_case(name, "psf1")   ? &v1
              : equals_ignoring_case(name, "psf2") ? &v2
                                                   : nullptr;
  if (flag == nullptr) {
    std::snprintf(helpbuf, sizeof helpbuf, "Unknown option: %.*s", MAX_OPTION_NAME, name);
  } else if (value != nullptr) {
    std::snprintf(helpbuf, sizeof helpbuf, "Option %s takes no value", name);
  } else {
    *flag = 1;
    return nullptr;
  }
  return helpbuf;
}

const char *cnv_help(void) {
  // A very long program name is cut so that the option list still fits.
  constexpr int syntax_text = sizeof "Syntax:  textfile psffile { options }\n\n" - 1;
  constexpr int max_name =
      static_cast<int>(sizeof helpbuf) - syntax_text - (sizeof HELP_OPTIONS - 1) - 1;
  int used = std::snprintf(helpbuf, sizeof helpbuf, "Syntax: %.*s textfile psffile { options }\n\n",
                           max_name, cnv_progname);
  if (used < 0) used = 0;
  std::memcpy(helpbuf + used, HELP_OPTIONS, sizeof HELP_OPTIONS);
  return helpbuf;
}

const char *cnv_execute(std::FILE *input, std::FILE *output) {
  return glyvane_convert(&psf, input, output, v1 != 0, v2 != 0);
}

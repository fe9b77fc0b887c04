// Keeps a slip on the command line from destroying a font: the last name is
// the CPI file to write, so a forgotten output name would make the last font
// the output. Such an output is refused before anything is read.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "pagoril.h"

namespace {

std::string message;

bool same_file(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What an existing file starts with, when that is a font: "a PSF font" or
// "gzip data"; null for anything else.
const char *font_content(const char *name) {
  std::FILE *file = std::fopen(name, "rb");
  if (file == nullptr) return nullptr;
  unsigned char head[4] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (got >= 2 && head[0] == 0x36 && head[1] == 0x04) return "a PSF font";
  if (got == 4 && head[0] == 0x72 && head[1] == 0xB5 && head[2] == 0x4A && head[3] == 0x86)
    return "a PSF font";
  if (got >= 2 && head[0] == 0x1F && head[1] == 0x8B) return "gzip data";
  return nullptr;
}

const char *refuse(const char *output, const std::string &reason) {
  message = std::string("Refusing to overwrite ") + output + ", " + reason +
            ": the last name is the CPI file to write (give - as the last name to write to "
            "the standard output)";
  return message.c_str();
}

// The file a codepage argument may read: the mapping named after "=".
const char *mapping_file(const char *arg) {
  const char *equals = std::strchr(arg, '=');
  return equals != nullptr ? equals + 1 : nullptr;
}

}  // namespace

const char *pagoril_check_output(int count, char **names) {
  const char *output = names[count];
  struct stat target;
  if (std::strcmp(output, "-") == 0 || stat(output, &target) != 0 || !S_ISREG(target.st_mode))
    return nullptr;
  for (int i = 0; i < count; ++i) {
    const bool codepage = pagoril_is_codepage_arg(names[i]);
    const char *input = codepage ? mapping_file(names[i]) : names[i];
    struct stat status;
    if (input == nullptr || std::strcmp(input, "-") == 0 || stat(input, &status) != 0) continue;
    if (same_file(status, target))
      return refuse(output, codepage ? "which this run reads as a mapping file"
                                     : "which this run reads as a font");
  }
  if (const char *content = font_content(output))
    return refuse(output, std::string("which holds ") + content);
  return nullptr;
}

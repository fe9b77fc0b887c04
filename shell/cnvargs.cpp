// The option grammar of both converter shells.
#include "cnvargs.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "cnvblock.h"
#include "cnvshell.h"

namespace shell {

namespace {

// Only A to Z are folded; every other byte passes through unchanged, so the match does not depend
// on the locale.
constexpr char to_lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Only text is folded, so lower_case must already be lower case: "HeLp" matches "help".
bool equals_ignoring_case(std::string_view text, std::string_view lower_case) {
  if (text.size() != lower_case.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (to_lower_ascii(text[i]) != lower_case[i]) return false;
  }
  return true;
}

// "help" after "-", "/" or "--" in any letter case, or the option character
// and one h, H or ?.
bool is_help_switch(const char *arg) {
  // Skips "--", or else the single "-" or "/", so "--help", "-HELP" and "/help" all compare
  // "help".
  const char *name = arg + (arg[0] == '-' && arg[1] == '-' ? 2 : 1);
  if (equals_ignoring_case(name, "help")) return true;
  return (arg[1] == 'h' || arg[1] == 'H' || arg[1] == '?') && arg[2] == '\0';
}

bool is_version_switch(const char *arg) {
  return std::strcmp(arg, "--version") == 0;
}

// The invocation name without its folders.
const char *base_name(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

}  // namespace

void take_program_name(int argc, char **argv) {
  if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0') cnv_progname = argv[0];
}

bool isarg(const char *arg) {
  if (arg[0] == '-') return arg[1] != '\0';
  if (arg[0] != '/') return false;
  std::string_view text(arg + 1);
  // Only the part before the first "=" is searched for "/": "/out=/tmp/x" is an option, while
  // "/tmp/x" is a file name.
  text = text.substr(0, text.find('='));
  return text.find('/') == std::string_view::npos;
}

Argument scan_argument(const char *arg, bool &end_of_options) {
  // Once "--" has been seen, every later argument is a file name, including another "--".
  if (end_of_options || !isarg(arg)) return Argument::file_name;
  // "--" itself counts as a handled option, so the caller skips it rather than taking it as a
  // file.
  if (std::strcmp(arg, "--") == 0) {
    end_of_options = true;
    return Argument::option;
  }
  if (is_help_switch(arg)) return Argument::help;
  if (is_version_switch(arg)) return Argument::version;
  const bool long_form = arg[0] == '-' && arg[1] == '-';
  const char *text = arg + (long_form ? 2 : 1);
  return handle_option(long_form ? 1 : 0, text) ? Argument::option : Argument::refused;
}

int help() {
  std::printf("%s\n", cnv_help());
  return 0;
}

int version() {
  std::printf("%s %s\n", base_name(cnv_progname), PSF_TOOLKIT_VERSION);
  return 0;
}

bool handle_option(int long_form, const char *text) {
  // Name and value are each no longer than text, so blocks of its full length plus terminator hold
  // either one.
  const std::size_t size = std::strlen(text) + 1;
  CharBlock name = allocate_chars(size);
  CharBlock value = allocate_chars(size);
  // A run without one of its options would do something else than asked.
  if (!name || !value) {
    std::fprintf(stderr, "%s: Out of memory while parsing arguments.\n", cnv_progname);
    return false;
  }
  const char *equals = std::strchr(text, '=');
  // For "scale=3" the name is "scale" and the value "3"; for "x=" the value is empty rather than
  // null.
  const std::size_t name_length = equals ? std::size_t(equals - text) : size - 1;
  std::memcpy(name.get(), text, name_length);
  name.get()[name_length] = '\0';
  std::strcpy(value.get(), equals ? equals + 1 : "");

  const char *message = cnv_set_option(long_form, name.get(), equals ? value.get() : nullptr);
  if (message == nullptr) return true;
  std::fprintf(stderr, "%s: %s\n", cnv_progname, message);
  return false;
}

}  // namespace shell

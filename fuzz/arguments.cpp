// Fuzz target: the command-line grammar of the shells, with pagoril's
// options, and pagoril's codepage arguments. The payload is an argument
// vector, split at NUL bytes.
// - Every argument is classified as a grammar of a few lines here, written
//   from the documented rules, classifies it, and an option reaches the
//   converter as the name and value that its first "=" separates: the
//   settings end up as they do when the converter is handed those directly.
//   The whole vector, scanned again from fresh settings, is classified the
//   same way. Refused options are reported on the standard error.
// - Every "+nnn" argument gives the number and mapping name of its text;
//   pagoril finds the mapping that lookup finds by that name, or names the
//   missing one; and a mapping name that finds a built-in table finds the
//   same table under each other spelling of it: table name, bare number,
//   "CP" alias and the alias's bare number, and "+nnn" alone for a table
//   named CPnnn.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cnvargs.h"
#include "cnvshell.h"
#include "fuzz_support.h"
#include "mapping_support.h"
#include "mappings.h"
#include "mappings_internal.h"
#include "pagoril.h"

namespace {

using shell::Argument;

bool same_ignoring_case(const std::string &a, const char *lower) {
  if (a.size() != std::strlen(lower)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char c = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// "-x..." (not a lone "-"), or "/x..." without a further "/" before the
// first "=".
bool written_as_option(const std::string &arg) {
  if (arg.size() > 1 && arg[0] == '-') return true;
  if (arg.empty() || arg[0] != '/') return false;
  const std::string name =
      arg.substr(1, arg.find('=') == std::string::npos ? std::string::npos : arg.find('=') - 1);
  return name.find('/') == std::string::npos;
}

// The classification by the documented rules. An option goes to the
// converter with the name and value that its first "=" separates.
Argument classify(const std::string &arg, bool &end_of_options) {
  if (end_of_options || !written_as_option(arg)) return Argument::file_name;
  if (arg == "--") {
    end_of_options = true;
    return Argument::option;
  }
  const bool long_form = arg.compare(0, 2, "--") == 0;
  const std::string text = arg.substr(long_form ? 2 : 1);
  if (same_ignoring_case(text, "help") ||
      (arg.size() == 2 && (arg[1] == 'h' || arg[1] == 'H' || arg[1] == '?')))
    return Argument::help;
  if (arg == "--version") return Argument::version;
  const std::size_t equals = text.find('=');
  std::string name = text.substr(0, equals);
  const std::string value = equals != std::string::npos ? text.substr(equals + 1) : "";
  const char *refused = cnv_set_option(long_form ? 1 : 0, name.data(),
                                       equals != std::string::npos ? value.c_str() : nullptr);
  return refused == nullptr ? Argument::option : Argument::refused;
}

// Classifies every argument, checking each against the rules when asked:
// the same kind, the same end of the options, the same settings.
std::vector<Argument> scan_all(const std::vector<std::string> &args, bool check) {
  pagoril_reset_settings();
  bool end_of_options = false;
  bool reference_end = false;
  std::vector<Argument> kinds;
  for (const std::string &arg : args) {
    FUZZ_CHECK(shell::isarg(arg.c_str()) == written_as_option(arg));
    const pagoril_options before = pagoril_settings;
    const Argument want = classify(arg, reference_end);
    const pagoril_options want_settings = pagoril_settings;
    pagoril_settings = before;
    kinds.push_back(shell::scan_argument(arg.c_str(), end_of_options));
    if (!check) continue;
    FUZZ_CHECK(kinds.back() == want);
    FUZZ_CHECK(end_of_options == reference_end);
    FUZZ_CHECK(std::memcmp(&pagoril_settings, &want_settings, sizeof want_settings) == 0);
  }
  return kinds;
}

// The built-in table that a spelling must find.
void expect_table(const std::string &spelling, const psf_mapping *table) {
  FUZZ_CHECK(psf_find_mapping(spelling.c_str()) == table);
}

const char *after_cp(const char *name) {
  return std::strncmp(name, "CP", 2) == 0 ? name + 2 : nullptr;
}

// Every spelling of a built-in table finds it.
void check_spellings(const psf_mapping *table) {
  expect_table(table->pm_name, table);
  if (const char *number = after_cp(table->pm_name)) {
    expect_table(number, table);
    if (std::strlen(number) <= 5 && std::stoul(number) <= PAGORIL_MAX_CODEPAGE) {
      pagoril_codepage_arg arg;
      FUZZ_CHECK(pagoril_parse_codepage(("+" + std::string(number)).c_str(), &arg) == nullptr);
      const psf_mapping *found = nullptr;
      FUZZ_CHECK(pagoril_find_mapping(arg, &found) == nullptr);
      FUZZ_CHECK(found == table);
    }
  }
  for (const psf_alias &alias : psf_aliases) {
    if (std::strcmp(alias.table, table->pm_name) != 0) continue;
    expect_table(alias.alias, table);
    expect_table(alias.alias + 2, table);
  }
}

// 0 when a file of this name can be opened, else the system's reason.
int open_error(const std::string &name) {
  errno = 0;
  std::FILE *file = std::fopen(name.c_str(), "rb");
  const int error = file != nullptr ? 0 : errno;
  if (file != nullptr) std::fclose(file);
  return error;
}

void check_codepage_arg(const std::string &arg) {
  if (!pagoril_is_codepage_arg(arg.c_str())) {
    FUZZ_CHECK(arg.size() < 2 || arg[0] != '+' || arg[1] < '0' || arg[1] > '9');
    return;
  }
  std::size_t digits = 1;
  std::uint64_t number = 0;
  for (; digits < arg.size() && arg[digits] >= '0' && arg[digits] <= '9' && number <= 65535;
       ++digits)
    number = number * 10 + std::uint64_t(arg[digits] - '0');
  pagoril_codepage_arg parsed;
  const char *message = pagoril_parse_codepage(arg.c_str(), &parsed);
  if (number > PAGORIL_MAX_CODEPAGE) {
    FUZZ_CHECK(message != nullptr && std::string(message) == "Codepage number in '" + arg +
                                                                 "' is too large (at most 65535)");
    return;
  }
  FUZZ_CHECK(message == nullptr);
  FUZZ_CHECK(parsed.pca_number == static_cast<int>(number));
  const std::size_t equals = arg.find('=');
  FUZZ_CHECK(parsed.pca_named == (equals != std::string::npos));
  FUZZ_CHECK(
      parsed.pca_mapping_name ==
      (equals != std::string::npos ? arg.substr(equals + 1) : "CP" + std::to_string(number)));
  // Names that could be files are left alone: lookup would read them.
  if (parsed.pca_mapping_name.find_first_of("./\\:") != std::string::npos) return;
  const psf_mapping *table = psf_find_mapping(parsed.pca_mapping_name.c_str());
  const psf_mapping *found = nullptr;
  const char *failed = pagoril_find_mapping(parsed, &found);
  FUZZ_CHECK(found == table);
  const int error = open_error(parsed.pca_mapping_name);
  if (table == nullptr && parsed.pca_named && error != 0) {
    FUZZ_CHECK(failed != nullptr &&
               std::string(failed) == "Codepage " + std::to_string(number) + ": mapping " +
                                          parsed.pca_mapping_name +
                                          " is no built-in table or alias, and cannot be read "
                                          "as a file: " +
                                          std::strerror(error));
  } else if (table != nullptr || !parsed.pca_named) {
    FUZZ_CHECK(failed == nullptr);
  }
  if (table != nullptr && psf_mapping_is_builtin(table)) check_spellings(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  const auto payload = input.payload();
  std::vector<std::string> args;
  std::string current;
  for (const std::uint8_t byte : payload) {
    if (byte == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(byte);
    }
  }
  args.push_back(current);
  if (args.size() > 64) args.resize(64);

  // Out of memory while parsing is reported and the option taken as given,
  // so the reference only holds when every allocation succeeds.
  const bool failing = (input.control() & 0x10) != 0;
  const auto first = scan_all(args, !failing);
  input.stop_failing();
  FUZZ_CHECK(scan_all(args, true) == first || failing);
  for (const std::string &arg : args)
    check_codepage_arg(arg);
  pagoril_reset_settings();
  fuzz::reset_mappings();
  return 0;
}

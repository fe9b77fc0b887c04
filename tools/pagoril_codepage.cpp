// Codepage arguments of pagoril: "+nnn" selects codepage nnn with the mapping
// named CPnnn, "+nnn=name" with the mapping of the given name, which must
// then exist.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "mappings.h"
#include "pagoril.h"

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::string message;

// Why a named mapping was not found: the file of that name cannot be read,
// the registry of mapping files is full, or the file is no mapping file (its
// error report, if any, has been printed by the loader).
const char *missing_mapping(const pagoril_codepage_arg &arg) {
  if (psf_mapping_ran_out_of_memory()) return psf_error_string(PSF_E_NOMEM);
  const std::string &name = arg.pca_mapping_name;
  message = "Codepage " + std::to_string(arg.pca_number) + ": mapping " + name;
  if (std::FILE *file = std::fopen(name.c_str(), "rb")) {
    std::fclose(file);
    message += psf_mapping_registry_full()
                   ? " cannot be loaded: too many mapping files (at most 64)"
                   : " is not a valid mapping file";
  } else {
    message += " is no built-in table or alias, and cannot be read as a file: ";
    message += std::strerror(errno);
  }
  return message.c_str();
}

}  // namespace

bool pagoril_is_codepage_arg(const char *arg) {
  return arg[0] == '+' && is_digit(arg[1]);
}

const char *pagoril_parse_codepage(const char *arg, pagoril_codepage_arg *out) {
  std::uint32_t number = 0;
  for (const char *p = arg + 1; is_digit(*p); ++p) {
    number = number * 10 + static_cast<std::uint32_t>(*p - '0');
    if (number > PAGORIL_MAX_CODEPAGE) {
      message = "Codepage number in '";
      message += arg;
      message += "' is too large (at most 65535)";
      return message.c_str();
    }
  }
  out->pca_number = static_cast<int>(number);
  const char *equals = std::strchr(arg, '=');
  out->pca_named = equals != nullptr;
  out->pca_mapping_name = equals ? std::string(equals + 1) : "CP" + std::to_string(number);
  return nullptr;
}

const char *pagoril_find_mapping(const pagoril_codepage_arg &arg, const psf_mapping **map) {
  *map = psf_find_mapping(arg.pca_mapping_name.c_str());
  if (*map != nullptr) return nullptr;
  if (arg.pca_named) return missing_mapping(arg);
  std::fprintf(stderr,
               "Warning: This program contains no mapping for codepage %d.\n"
               "The first 256 characters of provided PSFs will be used.\n",
               arg.pca_number);
  return nullptr;
}

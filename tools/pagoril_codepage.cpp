// Codepage arguments of pagoril: "+nnn" selects codepage nnn with the mapping
// named CPnnn, "+nnn=name" with the mapping of the given name.
#include <cstring>
#include <string>

#include "pagoril.h"

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::string range_message;

}  // namespace

bool pagoril_is_codepage_arg(const char *arg) {
  return arg[0] == '+' && is_digit(arg[1]);
}

const char *pagoril_parse_codepage(const char *arg, pagoril_codepage_arg *out) {
  std::uint32_t number = 0;
  for (const char *p = arg + 1; is_digit(*p); ++p) {
    number = number * 10 + static_cast<std::uint32_t>(*p - '0');
    if (number > PAGORIL_MAX_CODEPAGE) {
      range_message = "Codepage number in '";
      range_message += arg;
      range_message += "' is too large (at most 65535)";
      return range_message.c_str();
    }
  }
  out->pca_number = static_cast<int>(number);
  if (const char *equals = std::strchr(arg, '=')) {
    out->pca_mapping_name = equals + 1;
  } else {
    out->pca_mapping_name = "CP" + std::to_string(number);
  }
  return nullptr;
}

// The texts of the CPI container's own result codes, from one table.
#include "cpi.h"

namespace {

struct error_text {
  int code;
  const char *text;
};

// Entry n must hold code CPI_E_NOTCPI - n, because cpi_error_string finds a text by that
// difference; the static_assert below checks this order when compiling.
constexpr error_text error_texts[] = {
    {CPI_E_NOTCPI, "File is not a CPI file"},
    {CPI_E_MALFORMED, "CPI file is malformed"},
    {CPI_E_TOOBIG, "CPI file is larger than 64 MiB"},
    {CPI_E_GLYPHSIZE,
     "Two cell sizes of different heights have the same glyph size, which a DRFONT file cannot "
     "tell apart"},
    {CPI_E_SHAREDBLOCK,
     "A codepage has two fonts of the same height and glyph size, which a DRFONT file cannot "
     "tell apart"},
};

constexpr bool codes_run_down_from_notcpi() {
  int expected = CPI_E_NOTCPI;
  for (const error_text &entry : error_texts)
    if (entry.code != expected--) return false;
  return true;
}

static_assert(codes_run_down_from_notcpi());
static_assert(CPI_READ_LIMIT == std::size_t{64} << 20, "the CPI_E_TOOBIG text names the limit");

}  // namespace

const char *cpi_error_string(int code) {
  constexpr int count = sizeof error_texts / sizeof error_texts[0];
  // The codes run down from CPI_E_NOTCPI, so CPI_E_NOTCPI - 2 gives n = 2, the CPI_E_TOOBIG text;
  // any code outside the table goes to psf_error_string.
  const int n = CPI_E_NOTCPI - code;
  if (n >= 0 && n < count) return error_texts[n].text;
  return psf_error_string(code);
}

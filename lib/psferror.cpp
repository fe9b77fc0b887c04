// The texts of the library's error codes, from one table indexed by -code.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "psflib.h"

namespace {

// Pairs an error code with its text; a null text makes psf_error_string answer "Unknown error".
struct error_text {
  int code;
  const char *text;  // none: the code has no text of its own
};

// Row i must hold code -i, so a new code goes in at position -code; the static_asserts below
// refuse any other order.
constexpr error_text error_texts[] = {
    {PSF_E_OK, "No error"},
    {PSF_E_NOMEM, "Out of memory"},
    {PSF_E_VERSION, "Unknown PSF font file version"},
    {PSF_E_NOTPSF, "File is not a PSF file"},
    {PSF_E_ERRNO, nullptr},  // the system's text for errno
    {PSF_E_EMPTY, "Attempt to save an empty file"},
    {PSF_E_NOTUNICODE, "Not a Unicode PSF file"},
    {PSF_E_UNIDIR, nullptr},
    {PSF_E_V2, "This program does not support the PSF2 file format"},
    {PSF_E_NOTFOUND, "Code point not found"},
    {PSF_E_BANNED, "Code point is not permitted for interchange"},
    {PSF_E_BADSTRING, "Unicode string is not valid"},
    {PSF_E_RANGE, "Character index out of range"},
};

constexpr int error_count = sizeof(error_texts) / sizeof(error_texts[0]);

constexpr bool table_is_indexed_by_negated_code() {
  for (int i = 0; i < error_count; ++i) {
    if (error_texts[i].code != -i) return false;
  }
  return true;
}

static_assert(table_is_indexed_by_negated_code());
// Pins the last code and the row count, so adding a row means updating these numbers as well.
static_assert(error_texts[-PSF_E_RANGE].code == -12 && error_count == 13);
static_assert(PSF_E_NOMEM == -1 && PSF_E_ERRNO == -4 && PSF_E_UNIDIR == -7 && PSF_E_V2 == -8);

constexpr const char *unknown_error = "Unknown error";

}  // namespace

// Codes above 0 or at -13 and below fall outside the table; for example -12 gives "Character index
// out of range" and -13 "Unknown error".
const char *psf_error_string(int code) {
  // Reads errno as it stands, so call this before anything else can change it.
  if (code == PSF_E_ERRNO) return std::strerror(errno);
  if (code > 0 || code <= -error_count) return unknown_error;
  const char *text = error_texts[-code].text;
  return text != nullptr ? text : unknown_error;
}

const char *psf_read_message(int code, const char *fname, char *text, std::size_t size) {
  // PSF_E_UNIDIR has no table text, so it gets its own wording here.
  if (code == PSF_E_UNIDIR) {
    std::snprintf(text, size, "Font file %s: its Unicode table is cut short or malformed", fname);
  } else if (code == PSF_E_ERRNO && errno == ENODATA) {
    std::snprintf(text, size, "Font file %s ends before the end of its glyphs", fname);
  } else if (code == PSF_E_ERRNO) {
    std::snprintf(text, size, "Cannot read font file %s: %s", fname, psf_error_string(code));
  } else if (code == PSF_E_NOMEM) {  // no fault of the file
    std::snprintf(text, size, "%s", psf_error_string(code));
  } else {
    std::snprintf(text, size, "%s: %s", fname, psf_error_string(code));
  }
  return text;
}

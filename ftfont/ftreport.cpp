// Texts of failures and warnings, and FreeType's own texts for its errors.
#include <cstdarg>
#include <cstdio>

#include "ftinternal.h"

namespace {

// One row per FreeType error code with its text.
struct ft_error_name {
  int code;
  const char *text;
};

// The error list of fterrors.h, expanded once more into a table of texts.
#undef FTERRORS_H_
// Undefining the header guard and redefining these macros makes the second inclusion of
// FT_ERRORS_H expand each FT_ERRORDEF into a {code, text} row, ending with the {0, nullptr}
// sentinel.
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST \
  { 0, nullptr }          \
  }                       \
  ;
constexpr ft_error_name ft_error_names[] =
#include FT_ERRORS_H

}  // namespace

void psfft_report_init(psfft_report *report, void (*warning)(void *context, const char *text),
                       void *context) {
  report->fr_warning = warning;
  report->fr_context = context;
  report->fr_error[0] = '\0';
}

// A linear search that skips the sentinel; any code not in the table gets "unknown error".
const char *ftf_error_text(FT_Error error) {
  for (const ft_error_name &name : ft_error_names) {
    if (name.text != nullptr && name.code == error) return name.text;
  }
  return "unknown error";
}

int ftf_fail(psfft_report *report, int code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  // Longer texts are cut to PSFFT_MESSAGE_SIZE - 1 characters.
  std::vsnprintf(report->fr_error, sizeof report->fr_error, format, args);
  va_end(args);
  return code;
}

int ftf_fail_ft(psfft_report *report, int code, FT_Error error, const char *what) {
  // Out of memory becomes PSF_E_NOMEM whatever code the caller passed.
  if (error == FT_Err_Out_Of_Memory) return ftf_fail(report, PSF_E_NOMEM, "Out of memory");
  return ftf_fail(report, code, "%s (FreeType error 0x%02X: %s)", what,
                  static_cast<unsigned>(error), ftf_error_text(error));
}

void ftf_warn(psfft_report *report, const char *format, ...) {
  // Without a callback, nothing is formatted.
  if (report->fr_warning == nullptr) return;
  char text[PSFFT_MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  report->fr_warning(report->fr_context, text);
}

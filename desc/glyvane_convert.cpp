// Compiling a text font description into a PSF font in one call.
#include "glyvane_convert.h"

#include "psfdesc.h"

namespace {

// Reshapes and writes the font read.
const char *write_font(psf_file *font, std::FILE *output, bool force_v1, bool force_v2) {
  if (force_v1) {
    const int rc = psf_force_v1(font);
    if (rc != PSF_E_OK) return psf_error_string(rc);
  }
  if (force_v2) psf_force_v2(font);
  int rc = psf_file_write(font, output);
  if (rc == PSF_E_OK && std::fflush(output) != 0) rc = PSF_E_ERRNO;
  return rc == PSF_E_OK ? nullptr : psf_error_string(rc);
}

}  // namespace

const char *glyvane_convert(psf_file *font, std::FILE *input, std::FILE *output, bool force_v1,
                            bool force_v2) {
  const char *message = psf_text_read(font, input, stderr);
  if (message == nullptr) message = write_font(font, output, force_v1, force_v2);
  psf_file_delete(font);
  return message;
}

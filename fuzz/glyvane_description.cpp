// Fuzz target: glyvane's text font description converter on a memory stream.
// The control byte's bits 5 and 6 choose the options psf1 and psf2. What the
// converter writes on success must read back as a font of the chosen format.
#include <cstdio>

#include "fuzz_support.h"
#include "glyvane_convert.h"

namespace {

constexpr std::size_t output_limit = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  const auto payload = input.payload();
  const bool psf1 = (input.control() & 0x20) != 0;
  const bool psf2 = (input.control() & 0x40) != 0;

  std::FILE *in = fmemopen(const_cast<std::uint8_t *>(payload.data()), payload.size(), "rb");
  if (in == nullptr) return 0;
  fuzz::CappedOutput out(output_limit);
  if (out.stream() == nullptr) {
    std::fclose(in);
    return 0;
  }
  // The converter call that cnv_execute makes, with the options passed in
  // instead of kept as settings from one input to the next.
  psf_file font;
  const char *message = glyvane_convert(&font, in, out.stream(), psf1, psf2);
  std::fclose(in);
  const auto written = out.close();
  input.stop_failing();
  if (message == nullptr) {
    psf_file_new(&font);
    FUZZ_CHECK(psf_memory_read(&font, written.data(), static_cast<std::uint32_t>(written.size())) ==
               PSF_E_OK);
    fuzz::check_font(font);
    FUZZ_CHECK(!psf1 || font.psf_width == 8);
    FUZZ_CHECK((font.psf_magic == PSF1_MAGIC) == (psf1 && !psf2));
    psf_file_delete(&font);
  }
  return 0;
}

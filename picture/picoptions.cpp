// Default picture options and the colours derived from ink and background.
#include <cstdint>

#include "psfpicture.h"

namespace {

// The colour num/den of the way from `from` to `to`, rounded.
psf_picture_colour blend(psf_picture_colour from, psf_picture_colour to, unsigned num,
                         unsigned den) {
  auto channel = [num, den](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>((a * (den - num) + b * num + den / 2) / den);
  };
  return {channel(from.red, to.red), channel(from.green, to.green), channel(from.blue, to.blue)};
}

}  // namespace

void psf_picture_options_init(psf_picture_options *options) {
  options->scale = PSF_PICTURE_DEFAULT_SCALE;
  options->ink = {0x00, 0x00, 0x00};
  options->background = {0xFF, 0xFF, 0xFF};
  psf_picture_derive_colours(options);
}

void psf_picture_derive_colours(psf_picture_options *options) {
  options->grid = blend(options->background, options->ink, 2, 5);
  options->label = blend(options->background, options->ink, 3, 4);
  options->empty = blend(options->background, options->ink, 1, 8);
}

// Laying out a font picture: the checks on the font and the scale, and the
// picture's size computed without overflow.
#include "piclayout.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "picdigits.h"
#include "psfpicture.h"

namespace {

// The largest width and height a PNG header can hold.
constexpr std::uint64_t png_max_dimension = 0x7FFFFFFF;

// Digit pixels as large as the picture's pixels, unless a digit would not fit
// in a cell; never below one.
std::uint32_t label_scale_for(std::uint32_t scale, std::uint64_t cell_width,
                              std::uint64_t cell_height) {
  const std::uint64_t fits =
      std::min(cell_width / PICTURE_DIGIT_WIDTH, cell_height / PICTURE_DIGIT_HEIGHT);
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(fits, 1, scale));
}

std::uint32_t hex_digits(std::uint32_t value) {
  std::uint32_t digits = 1;
  while (value >>= 4)
    ++digits;
  return digits;
}

// a * b + c, false on overflow.
bool mul_add(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t *result) {
  std::uint64_t product;
  return !__builtin_mul_overflow(a, b, &product) && !__builtin_add_overflow(product, c, result);
}

// Sizes the grid and the picture around it; false when a size overflows. With
// 32-bit font fields and scales up to 16 the largest height is just below
// 2^64 (2^28 rows of cells 2^36 - 16 pixels high); the checks keep that so.
bool size_picture(picture_layout *layout) {
  const std::uint64_t label = layout->label_scale;
  const std::uint64_t row_label_width =
      layout->row_digits * (PICTURE_DIGIT_WIDTH + PICTURE_DIGIT_GAP) * label -
      PICTURE_DIGIT_GAP * label;
  layout->margin = 2 * label;
  layout->grid_left = 2 * layout->margin + row_label_width;
  layout->grid_top = 2 * layout->margin + PICTURE_DIGIT_HEIGHT * label;
  return mul_add(PICTURE_COLUMNS, layout->cell_width + 1, 1, &layout->grid_width) &&
         mul_add(layout->cell_rows, layout->cell_height + 1, 1, &layout->grid_height) &&
         !__builtin_add_overflow(layout->grid_left + layout->margin, layout->grid_width,
                                 &layout->width) &&
         !__builtin_add_overflow(layout->grid_top + layout->margin, layout->grid_height,
                                 &layout->height);
}

bool bitmaps_cover_glyphs(const psf_file *font) {
  const std::uint64_t needed =
      (static_cast<std::uint64_t>(font->psf_width) + 7) / 8 * font->psf_height;
  return font->psf_data != nullptr && font->psf_charlen >= needed;
}

}  // namespace

void picture_message(char *message, std::size_t message_size, const char *format, ...) {
  if (message == nullptr || message_size == 0) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, message_size, format, args);
  va_end(args);
}

int picture_plan(const psf_file *font, std::uint32_t scale, picture_layout *layout, char *message,
                 std::size_t message_size) {
  if (scale < PSF_PICTURE_MIN_SCALE || scale > PSF_PICTURE_MAX_SCALE) {
    picture_message(message, message_size,
                    "Picture scale %" PRIu32 " is outside %" PRIu32 " to %" PRIu32, scale,
                    PSF_PICTURE_MIN_SCALE, PSF_PICTURE_MAX_SCALE);
    return PSF_E_RANGE;
  }
  if (font->psf_length == 0) {
    picture_message(message, message_size, "Font has no glyphs to draw");
    return PSF_E_EMPTY;
  }
  if (font->psf_width == 0 || font->psf_height == 0) {
    picture_message(message, message_size,
                    "Font glyphs of %" PRIu32 " x %" PRIu32 " pixels have nothing to draw",
                    font->psf_width, font->psf_height);
    return PSF_E_EMPTY;
  }

  layout->scale = scale;
  layout->cell_rows =
      font->psf_length / PICTURE_COLUMNS + (font->psf_length % PICTURE_COLUMNS != 0);
  layout->row_digits = hex_digits(layout->cell_rows - 1);
  layout->cell_width = static_cast<std::uint64_t>(font->psf_width) * scale;
  layout->cell_height = static_cast<std::uint64_t>(font->psf_height) * scale;
  layout->label_scale = label_scale_for(scale, layout->cell_width, layout->cell_height);
  if (!size_picture(layout)) {
    picture_message(message, message_size, "Picture is too large to compute its size");
    return PSF_E_RANGE;
  }
  if (layout->width > png_max_dimension || layout->height > png_max_dimension) {
    picture_message(message, message_size,
                    "Picture of %" PRIu64 " x %" PRIu64 " pixels is too large for PNG",
                    layout->width, layout->height);
    return PSF_E_RANGE;
  }
  if (!bitmaps_cover_glyphs(font)) {
    picture_message(message, message_size,
                    "Font bitmaps are missing or shorter than the glyph size");
    return PSF_E_RANGE;
  }
  return PSF_E_OK;
}

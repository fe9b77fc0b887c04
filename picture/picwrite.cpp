// Writing a font picture as PNG through libpng: its allocations go through the
// project's allocation seam, its errors come back as result codes, and the
// picture goes out one pixel row at a time.
#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "piclayout.h"
#include "psfalloc.h"
#include "psfpicture.h"

namespace {

// Everything one picture needs, shared with libpng's callbacks. libpng leaves
// its functions by longjmp, so this record and the functions that call libpng
// hold nothing with a destructor.
struct picture_job {
  const psf_file *font;
  const psf_picture_options *options;
  picture_layout layout;
  std::FILE *out;
  std::uint8_t *row;
  int write_errno;     // set when writing to out failed
  bool out_of_memory;  // set when an allocation for libpng failed
  char png_text[96];   // libpng's last error text
};

png_voidp allocate(png_structp png, png_alloc_size_t size) {
  void *block = psf_malloc(size);
  if (block == nullptr) static_cast<picture_job *>(png_get_mem_ptr(png))->out_of_memory = true;
  return block;
}

void release(png_structp, png_voidp block) {
  psf_free(block);
}

[[noreturn]] void on_error(png_structp png, png_const_charp text) {
  auto *job = static_cast<picture_job *>(png_get_error_ptr(png));
  std::snprintf(job->png_text, sizeof job->png_text, "%s", text);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void write_bytes(png_structp png, png_bytep data, std::size_t length) {
  auto *job = static_cast<picture_job *>(png_get_io_ptr(png));
  errno = 0;
  if (std::fwrite(data, 1, length, job->out) != length) {
    job->write_errno = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

// The stream is flushed once, after the last chunk.
void flush_nothing(png_structp) {}

void set_palette(png_structp png, png_infop info, const psf_picture_options *options) {
  png_color palette[PICTURE_COLOURS];
  const psf_picture_colour colours[PICTURE_COLOURS] = {
      options->background, options->ink, options->grid, options->label, options->empty};
  for (int i = 0; i < PICTURE_COLOURS; ++i)
    palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
  png_set_PLTE(png, info, palette, PICTURE_COLOURS);
}

void write_picture(picture_job *job, png_structp png, png_infop info) {
  png_set_write_fn(png, job, write_bytes, flush_nothing);
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(png, info, static_cast<png_uint_32>(job->layout.width),
               static_cast<png_uint_32>(job->layout.height), 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  set_palette(png, info, job->options);
  // Filters gain little on palette pictures and would cost two more rows.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  png_set_packing(png);  // rows are composed one palette index per byte
  for (std::uint64_t y = 0; y < job->layout.height; ++y) {
    picture_compose_row(job->font, &job->layout, y, job->row);
    png_write_row(png, job->row);
  }
  png_write_end(png, nullptr);
}

// The one function that catches libpng's jumps.
int run_libpng(picture_job *job, png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) {
    if (job->write_errno != 0) return PSF_E_ERRNO;
    return job->out_of_memory ? PSF_E_NOMEM : PSF_E_RANGE;
  }
  write_picture(job, png, info);
  return PSF_E_OK;
}

int write_with_libpng(picture_job *job) {
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, job, on_error, on_warning, job,
                                              allocate, release);
  if (png == nullptr) return PSF_E_NOMEM;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return PSF_E_NOMEM;
  }
  const int rc = run_libpng(job, png, info);
  png_destroy_write_struct(&png, &info);
  return rc;
}

void report(const picture_job *job, int rc, char *message, std::size_t message_size) {
  if (rc == PSF_E_ERRNO) {
    picture_message(message, message_size, "%s", std::strerror(job->write_errno));
    errno = job->write_errno;
  } else if (rc == PSF_E_NOMEM) {
    picture_message(message, message_size, "%s", psf_error_string(PSF_E_NOMEM));
  } else {
    picture_message(message, message_size, "PNG writer: %s", job->png_text);
  }
}

}  // namespace

int psf_picture_write(const psf_file *font, const psf_picture_options *options, std::FILE *out,
                      char *message, std::size_t message_size) {
  psf_picture_options defaults;
  if (options == nullptr) {
    psf_picture_options_init(&defaults);
    options = &defaults;
  }
  picture_message(message, message_size, "%s", "");
  picture_job job{};
  job.font = font;
  job.options = options;
  job.out = out;
  int rc = picture_plan(font, options->scale, &job.layout, message, message_size);
  if (rc != PSF_E_OK) return rc;

  job.row = static_cast<std::uint8_t *>(psf_malloc(job.layout.width));
  rc = job.row == nullptr ? PSF_E_NOMEM : write_with_libpng(&job);
  psf_free(job.row);
  if (rc == PSF_E_OK && std::fflush(out) != 0) {
    job.write_errno = errno != 0 ? errno : EIO;
    rc = PSF_E_ERRNO;
  }
  if (rc != PSF_E_OK) report(&job, rc, message, message_size);
  return rc;
}

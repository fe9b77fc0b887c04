// Shared test code for the CPI container: a model that releases itself, fonts
// filled with recognisable glyphs, and output streams that capture the
// written bytes or fail after a given number of them.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cpi.h"
#include "cpi_reader.h"
#include "psfalloc.h"

namespace cpi_test {

using Bytes = std::vector<std::uint8_t>;

// A cpi_file released by cpi_delete when the test ends.
struct Model {
  explicit Model(int layout = CPI_LAYOUT_FONT) { cpi_new(&file, layout); }
  ~Model() { cpi_delete(&file); }
  Model(const Model &) = delete;
  Model &operator=(const Model &) = delete;
  cpi_file *operator->() { return &file; }
  cpi_file *get() { return &file; }
  cpi_file file;
};

// Byte b of glyph c; equal seeds give equal glyphs.
using GlyphPattern = std::function<std::uint8_t(int c, int b)>;

// Every glyph distinct within a font: byte 0 runs through all 256 values.
inline GlyphPattern distinct(int seed) {
  return [seed](int c, int b) { return static_cast<std::uint8_t>(c * 31 + b * 7 + seed); };
}

// Glyphs that differ from those of every other tag (byte 1 is the tag) and
// from each other (byte 0 runs through all 256 values, byte 2 through the
// high bits of larger positions). Needs glyphs of at least 3 bytes.
inline GlyphPattern tagged(int tag) {
  return [tag](int c, int b) {
    switch (b) {
      case 0:
        return static_cast<std::uint8_t>(c * 31);
      case 1:
        return static_cast<std::uint8_t>(tag);
      case 2:
        return static_cast<std::uint8_t>(c >> 8);
      default:
        return static_cast<std::uint8_t>(c + b);
    }
  };
}

inline std::size_t glyph_size(int height, int width) {
  return static_cast<std::size_t>(height) * ((width + 7) / 8);
}

inline cpi_codepage *add_screen_page(cpi_file *file, int number, const char *devname = "EGA     ") {
  cpi_codepage *page = cpi_add_page(file, number);
  page->cph_devtype = CPI_DEVTYPE_SCREEN;
  std::snprintf(page->cph_devname, sizeof page->cph_devname, "%s", devname);
  return page;
}

inline cpi_font *add_font(cpi_codepage *page, int height, int width, int nchars,
                          const GlyphPattern &pattern) {
  cpi_font *font = cph_add_font(page);
  font->cpf_height = height;
  font->cpf_width = width;
  font->cpf_nchars = nchars;
  const std::size_t size = glyph_size(height, width);
  font->cpf_datalen = static_cast<std::uint32_t>(size * nchars);
  font->cpf_data = static_cast<std::uint8_t *>(psf_malloc(font->cpf_datalen));
  for (int c = 0; c < nchars; ++c)
    for (std::size_t b = 0; b < size; ++b)
      font->cpf_data[c * size + b] = pattern(c, static_cast<int>(b));
  return font;
}

// A font's glyphs as a copy, glyph by glyph.
inline std::vector<Bytes> glyphs_of(const cpi_font *font) {
  const std::size_t size = glyph_size(font->cpf_height, font->cpf_width);
  std::vector<Bytes> glyphs;
  for (int c = 0; c < font->cpf_nchars; ++c)
    glyphs.emplace_back(font->cpf_data + c * size, font->cpf_data + (c + 1) * size);
  return glyphs;
}

inline std::vector<Bytes> glyphs_of(const cpi_reader::Font &font) {
  std::vector<Bytes> glyphs;
  for (int c = 0; c < font.nchars; ++c)
    glyphs.push_back(font.glyph(c));
  return glyphs;
}

// Every glyph of a model in FONT form, codepage by codepage and font by font,
// to compare with after pooling, expanding or reading back.
struct FontGlyphs {
  int height = 0;
  int width = 0;
  std::vector<Bytes> glyphs;
  bool operator==(const FontGlyphs &) const = default;
};
using ModelGlyphs = std::vector<std::vector<FontGlyphs>>;

inline ModelGlyphs snapshot(const cpi_file *file) {
  ModelGlyphs pages;
  for (const cpi_codepage *page = file->cpi_pages; page; page = page->cph_next) {
    pages.emplace_back();
    for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next)
      pages.back().push_back({font->cpf_height, font->cpf_width, glyphs_of(font)});
  }
  return pages;
}

inline cpi_font *nth_font(cpi_codepage *page, int n) {
  cpi_font *font = page->cph_fonts;
  while (n-- > 0)
    font = font->cpf_next;
  return font;
}

inline void set_comment(cpi_file *file, const std::string &text) {
  psf_free(file->cpi_comment);
  file->cpi_comment = static_cast<std::uint8_t *>(psf_malloc(text.size()));
  std::memcpy(file->cpi_comment, text.data(), text.size());
  file->cpi_commentlen = static_cast<std::uint32_t>(text.size());
}

// What cpi_savefile wrote into memory, with its result and errno.
struct Saved {
  int status = PSF_E_OK;
  int error = 0;
  Bytes bytes;
};

inline Saved save(cpi_file *file, int inter = 1) {
  char *buffer = nullptr;
  std::size_t size = 0;
  std::FILE *out = open_memstream(&buffer, &size);
  Saved saved;
  errno = 0;
  saved.status = cpi_savefile(file, out, inter);
  saved.error = errno;
  std::fclose(out);
  saved.bytes.assign(buffer, buffer + size);
  std::free(buffer);
  return saved;
}

inline cpi_reader::File read_back(const Bytes &bytes) {
  cpi_reader::File parsed;
  std::string error;
  EXPECT_TRUE(cpi_reader::parse(bytes, parsed, error)) << error;
  return parsed;
}

inline std::uint32_t le16(const Bytes &bytes, std::size_t pos) {
  return bytes.at(pos) | static_cast<std::uint32_t>(bytes.at(pos + 1)) << 8;
}

inline std::uint32_t le32(const Bytes &bytes, std::size_t pos) {
  return le16(bytes, pos) | le16(bytes, pos + 2) << 16;
}

// What cpi_read_memory made of some bytes.
struct Read {
  int status = PSF_E_OK;
  cpi_read_info info{};
  Model model;
};

inline std::unique_ptr<Read> read_model(const Bytes &bytes) {
  auto read = std::make_unique<Read>();
  read->status = cpi_read_memory(read->model.get(), bytes.data(), bytes.size(), &read->info);
  return read;
}

// A screen font's glyphs through the model, in FONT or DRFONT form: in
// DRFONT through the codepage's index table and the block of its glyph size.
inline std::vector<Bytes> model_glyphs(const cpi_file *file, const cpi_codepage *page,
                                       const cpi_font *font) {
  if (!cpi_is_drfont(file)) return glyphs_of(font);
  const std::size_t size = glyph_size(font->cpf_height, font->cpf_width);
  const cpi_drfont *block = nullptr;
  for (std::uint32_t n = 0; n < file->cpi_nblocks && !block; ++n)
    if (static_cast<std::size_t>(file->cpi_blocks[n].drf_charlen) == size)
      block = &file->cpi_blocks[n];
  std::vector<Bytes> glyphs;
  for (int c = 0; c < font->cpf_nchars; ++c) {
    if (!block || static_cast<std::uint32_t>(c) >= page->cph_nindex) {
      glyphs.emplace_back();
      continue;
    }
    const std::uint8_t *start = block->drf_data + size * page->cph_index[c];
    glyphs.emplace_back(start, start + size);
  }
  return glyphs;
}

// A device name as the file holds it: space-filled to 8 characters.
inline std::string written_name(const char *name) {
  std::string text(name);
  text.resize(8, ' ');
  return text;
}

// Every field that a file carries, and every glyph, of two models; the
// offsets that the writer fills in are left out.
inline void expect_same_model(const cpi_file *want, const cpi_file *got) {
  EXPECT_EQ(want->cpi_lead, got->cpi_lead);
  EXPECT_STREQ(want->cpi_format, got->cpi_format);
  ASSERT_EQ(want->cpi_nblocks, got->cpi_nblocks);
  for (std::uint32_t n = 0; n < want->cpi_nblocks; ++n) {
    const cpi_drfont &a = want->cpi_blocks[n];
    const cpi_drfont &b = got->cpi_blocks[n];
    EXPECT_EQ(a.drf_charlen, b.drf_charlen) << "block " << n;
    ASSERT_EQ(a.drf_datalen, b.drf_datalen) << "block " << n;
    if (a.drf_datalen > 0) {
      EXPECT_EQ(std::memcmp(a.drf_data, b.drf_data, a.drf_datalen), 0) << n;
    }
  }
  const cpi_codepage *a = want->cpi_pages;
  const cpi_codepage *b = got->cpi_pages;
  for (int n = 0; a && b; a = a->cph_next, b = b->cph_next, ++n) {
    SCOPED_TRACE("codepage " + std::to_string(n));
    EXPECT_EQ(a->cph_devtype, b->cph_devtype);
    EXPECT_EQ(written_name(a->cph_devname), written_name(b->cph_devname));
    EXPECT_EQ(a->cph_codepage, b->cph_codepage);
    EXPECT_EQ(std::vector<std::uint16_t>(a->cph_index, a->cph_index + a->cph_nindex),
              std::vector<std::uint16_t>(b->cph_index, b->cph_index + b->cph_nindex));
    const cpi_font *fa = a->cph_fonts;
    const cpi_font *fb = b->cph_fonts;
    for (; fa && fb; fa = fa->cpf_next, fb = fb->cpf_next) {
      EXPECT_EQ(fa->cpf_prtype, fb->cpf_prtype);
      EXPECT_EQ(fa->cpf_esclen, fb->cpf_esclen);
      EXPECT_EQ(fa->cpf_datalen, fb->cpf_datalen);
      EXPECT_EQ(fa->cpf_height, fb->cpf_height);
      EXPECT_EQ(fa->cpf_width, fb->cpf_width);
      EXPECT_EQ(fa->cpf_nchars, fb->cpf_nchars);
      EXPECT_EQ(fa->cpf_xaspect, fb->cpf_xaspect);
      EXPECT_EQ(fa->cpf_yaspect, fb->cpf_yaspect);
      EXPECT_EQ(fa->cpf_data == nullptr, fb->cpf_data == nullptr);
      if (fa->cpf_data && fb->cpf_data && fa->cpf_datalen == fb->cpf_datalen) {
        EXPECT_EQ(std::memcmp(fa->cpf_data, fb->cpf_data, fa->cpf_datalen), 0);
      }
      if (a->cph_devtype == CPI_DEVTYPE_SCREEN) {
        EXPECT_EQ(model_glyphs(want, a, fa), model_glyphs(got, b, fb));
      }
    }
    EXPECT_EQ(fa == nullptr, fb == nullptr) << "font counts differ";
  }
  EXPECT_EQ(a == nullptr, b == nullptr) << "codepage counts differ";
  ASSERT_EQ(want->cpi_commentlen, got->cpi_commentlen);
  if (want->cpi_commentlen > 0) {
    EXPECT_EQ(std::memcmp(want->cpi_comment, got->cpi_comment, want->cpi_commentlen), 0);
  }
}

// An output stream that takes `capacity` bytes and then fails every write
// with ENOSPC, counting the writes tried after the first failure.
class FailingStream {
 public:
  explicit FailingStream(std::size_t capacity, bool buffered = false) : capacity_(capacity) {
    cookie_io_functions_t functions{};
    functions.write = &FailingStream::write;
    stream_ = fopencookie(this, "wb", functions);
    if (!buffered) std::setvbuf(stream_, nullptr, _IONBF, 0);
  }
  ~FailingStream() {
    capacity_ = static_cast<std::size_t>(-1);  // let the final flush go through quietly
    std::fclose(stream_);
  }
  FailingStream(const FailingStream &) = delete;
  FailingStream &operator=(const FailingStream &) = delete;

  std::FILE *get() { return stream_; }
  const Bytes &written() const { return written_; }
  int writes_after_failure() const { return after_failure_; }

 private:
  static ssize_t write(void *cookie, const char *data, std::size_t size) {
    auto *self = static_cast<FailingStream *>(cookie);
    if (self->failed_) ++self->after_failure_;
    const std::size_t room = self->capacity_ - self->written_.size();
    if (room == 0) {  // a cookie stream reports failure by writing nothing
      self->failed_ = true;
      errno = ENOSPC;
      return 0;
    }
    const std::size_t taken = size < room ? size : room;
    self->written_.insert(self->written_.end(), data, data + taken);
    if (taken < size) {  // a short write is the failure: stdio does not try again
      self->failed_ = true;
      errno = ENOSPC;
    }
    return static_cast<ssize_t>(taken);
  }

  std::size_t capacity_;
  std::FILE *stream_ = nullptr;
  Bytes written_;
  bool failed_ = false;
  int after_failure_ = 0;
};

}  // namespace cpi_test

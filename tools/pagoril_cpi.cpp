// CPI files where pagoril takes fonts: every screen codepage of the file
// (or the one a codepage argument before it names) joins the model with all
// its fonts as they are; and the listing of what CPI files hold.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pagoril.h"
#include "psfalloc.h"

namespace {

// Shared buffer for built messages; each pointer returned from it stays valid only until the next
// message in this file is built.
std::string message;

// CPI_LAYOUT_FONT and any unknown value both read "FONT".
const char *layout_name(int layout) {
  switch (layout) {
    case CPI_LAYOUT_FONTNT:
      return "FONT.NT";
    case CPI_LAYOUT_DRFONT:
      return "DRFONT";
    default:
      return "FONT";
  }
}

// The model of one CPI file, released on every way out.
struct cpi_input {
  cpi_file file;
  cpi_read_info info{};
  // Starts an empty model in FONT layout for the reader to fill; the destructor frees whatever was
  // read, also when a function returns early with an error.
  cpi_input() { cpi_new(&file, CPI_LAYOUT_FONT); }
  ~cpi_input() { cpi_delete(&file); }
  cpi_input(const cpi_input &) = delete;
  cpi_input &operator=(const cpi_input &) = delete;
};

const char *read_cpi_stream(std::FILE *fp, const char *fname, cpi_input *input) {
  const int rc = cpi_read_stream(&input->file, fp, &input->info);
  if (rc == PSF_E_OK) return nullptr;
  // Out of memory is reported without the file name; other failures prefer the reader's own
  // message and fall back to the generic text for rc.
  if (rc == PSF_E_NOMEM) return psf_error_string(rc);
  message = std::string("CPI file ") + fname + ": " +
            (input->info.cri_message[0] != '\0' ? input->info.cri_message : cpi_error_string(rc));
  return message.c_str();
}

const char *read_cpi(const char *fname, cpi_input *input) {
  // "-" reads the standard input, which is never closed here.
  const bool from_stdin = std::strcmp(fname, "-") == 0;
  std::FILE *fp = from_stdin ? stdin : std::fopen(fname, "rb");
  if (fp == nullptr) {
    message = std::string("Cannot read CPI file ") + fname + ": " + std::strerror(errno);
    return message.c_str();
  }
  const char *failed = read_cpi_stream(fp, fname, input);
  if (!from_stdin) std::fclose(fp);
  return failed;
}

// Moves font into the model's codepage: its contents take the place of a
// font of its cell size (false: the emptied record is the caller's to free),
// or the record joins the end of the list (true).
bool move_font(cpi_codepage *to, cpi_font *font, int codepage) {
  // Only a font of the same height and width is replaced; the first match ends the search.
  for (cpi_font *old = to->cph_fonts; old; old = old->cpf_next) {
    if (old->cpf_height != font->cpf_height || old->cpf_width != font->cpf_width) continue;
    std::fprintf(stderr, "Codepage %d already has a %dx%d font; it will be replaced\n", codepage,
                 font->cpf_height, font->cpf_width);
    cpi_font *next = old->cpf_next;
    // The old bitmap is freed, then the record takes all of font's fields, data pointer included.
    // Its own next link is restored because the copy overwrote it. Returning false leaves only
    // font's bare record for the caller to free, since its data is now owned by old.
    psf_free(old->cpf_data);
    *old = *font;
    old->cpf_next = next;
    return false;
  }
  cpi_font **link = &to->cph_fonts;
  // Walks to the tail, so fonts keep the order in which they arrive.
  while (*link)
    link = &(*link)->cpf_next;
  *link = font;
  return true;
}

// Moves every font of page into the model's codepage of the same number.
const char *merge_codepage(cpi_file *model, cpi_codepage *page) {
  const int number = page->cph_codepage;
  cpi_codepage *to = cpi_add_page(model, number);
  if (to == nullptr) return "Out of memory adding codepage to file";
  // The device type and name of each merged page overwrite those the model's page had.
  to->cph_devtype = page->cph_devtype;
  std::memcpy(to->cph_devname, page->cph_devname, sizeof to->cph_devname);
  // Each font is unlinked from the input page before it moves, so the input's destructor never
  // frees a font the model now holds.
  while (cpi_font *font = page->cph_fonts) {
    page->cph_fonts = font->cpf_next;
    font->cpf_next = nullptr;
    if (!move_font(to, font, number)) psf_free(font);
  }
  return nullptr;
}

}  // namespace

bool pagoril_is_cpi(std::FILE *fp) {
  const int first = std::getc(fp);
  if (first == EOF) return false;
  std::ungetc(first, fp);
  // An empty stream is not CPI. The first byte is pushed back so the reader starts from it.
  return first == 0xFF || first == 0x7F;
}

const char *pagoril_add_cpi(cpi_file *model, std::FILE *fp, const char *fname, int only_codepage) {
  cpi_input input;
  if (const char *failed = read_cpi_stream(fp, fname, &input)) return failed;
  // Any failure here is reported as out of memory, and nothing has been merged yet.
  if (cpi_bloat(&input.file) != PSF_E_OK) return psf_error_string(PSF_E_NOMEM);
  bool found = false;
  for (cpi_codepage *page = input.file.cpi_pages; page; page = page->cph_next) {
    // A negative only_codepage takes every page.
    if (only_codepage >= 0 && page->cph_codepage != only_codepage) continue;
    found = true;
    // A printer page still counts as found, so asking for a printer codepage gives only this
    // warning and no error.
    if (page->cph_devtype != CPI_DEVTYPE_SCREEN) {
      std::fprintf(stderr, "Warning: %s: printer codepage %u is left out\n", fname,
                   static_cast<unsigned>(page->cph_codepage));
      continue;
    }
    if (const char *failed = merge_codepage(model, page)) return failed;
  }
  // Reports an error only when a codepage was asked for; a file with no pages passes when none was
  // named.
  if (!found && only_codepage >= 0) {
    message =
        std::string("CPI file ") + fname + " holds no codepage " + std::to_string(only_codepage);
    return message.c_str();
  }
  // The first file that has a comment supplies the model's comment. The input's pointer is cleared
  // so its destructor does not free what the model now owns.
  if (model->cpi_comment == nullptr && input.file.cpi_comment != nullptr) {
    model->cpi_comment = input.file.cpi_comment;
    model->cpi_commentlen = input.file.cpi_commentlen;
    input.file.cpi_comment = nullptr;
    input.file.cpi_commentlen = 0;
  }
  return nullptr;
}

const char *pagoril_list(const char *fname, std::FILE *out) {
  cpi_input input;
  if (const char *failed = read_cpi(fname, &input)) return failed;
  const cpi_file &file = input.file;
  std::fprintf(out, "%s: %s layout, %s", fname, layout_name(input.info.cri_layout),
               input.info.cri_grouped ? "entry headers first" : "interleaved");
  if (input.info.cri_layout == CPI_LAYOUT_DRFONT && file.cpi_nblocks > 0) {
    std::uint64_t pool = 0;
    for (std::uint32_t n = 0; n < file.cpi_nblocks; ++n)
      pool += file.cpi_blocks[n].drf_datalen;
    // Counts characters from the first block only. For example, a datalen of 4096 with a charlen
    // of 16 gives 256. A charlen of 0 gives 0 instead of dividing by zero.
    const std::uint32_t chars = file.cpi_blocks[0].drf_charlen > 0
                                    ? file.cpi_blocks[0].drf_datalen /
                                          static_cast<std::uint32_t>(file.cpi_blocks[0].drf_charlen)
                                    : 0;
    std::fprintf(out, ", pool of %u characters in %u glyph blocks (%llu bytes)", chars,
                 file.cpi_nblocks, static_cast<unsigned long long>(pool));
  }
  std::fprintf(out, "\n");
  if (file.cpi_comment != nullptr && file.cpi_commentlen > 0) {
    std::fprintf(out, "%s: comment of %u bytes: ", fname, file.cpi_commentlen);
    for (std::uint32_t i = 0; i < file.cpi_commentlen; ++i) {
      const std::uint8_t c = file.cpi_comment[i];
      // The backslash is escaped too (\x5C), so every \x in the output marks an escape.
      if (c >= 0x20 && c < 0x7F && c != '\\')
        std::fputc(c, out);
      else
        std::fprintf(out, "\\x%02X", c);
    }
    std::fputc('\n', out);
  }
  for (const cpi_codepage *page = file.cpi_pages; page; page = page->cph_next) {
    const bool screen = page->cph_devtype == CPI_DEVTYPE_SCREEN;
    for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next) {
      // %.8s prints at most eight characters of the device name.
      std::fprintf(out, "%s: codepage %u, device %.8s (%s): ", fname,
                   static_cast<unsigned>(page->cph_codepage), page->cph_devname,
                   screen ? "screen" : "printer");
      if (screen) {
        std::fprintf(out, "font %dx%d, %d characters\n", font->cpf_height, font->cpf_width,
                     font->cpf_nchars);
      } else {
        std::fprintf(out, "printer type %d, %u bytes of data\n", font->cpf_prtype,
                     font->cpf_datalen);
      }
    }
  }
  // Checks every write at once; a failed write on out is reported as an errno error.
  return std::ferror(out) ? psf_error_string(PSF_E_ERRNO) : nullptr;
}

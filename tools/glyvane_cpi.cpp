// One font taken from a CPI file: the codepage and cell size that the options
// choose (or the only font there is), in codepage order, labelled with the
// Unicode values of its codepage's table.
#include <cstring>
#include <string>

#include "cpi.h"
#include "glyvane.h"
#include "mappings.h"

namespace {

std::string message;

// The model of one run, released on every way out.
struct cpi_model {
  cpi_file file;
  cpi_model() { cpi_new(&file, CPI_LAYOUT_FONT); }
  ~cpi_model() { cpi_delete(&file); }
  cpi_model(const cpi_model &) = delete;
  cpi_model &operator=(const cpi_model &) = delete;
};

bool is_screen(const cpi_codepage *page) {
  return page->cph_devtype == CPI_DEVTYPE_SCREEN;
}

// "437: 8x16, 8x14; 850: 8x16", the screen fonts the file holds.
std::string contents(const cpi_file &file) {
  std::string text;
  for (const cpi_codepage *page = file.cpi_pages; page; page = page->cph_next) {
    if (!is_screen(page)) continue;
    text += (text.empty() ? "" : "; ") + std::to_string(page->cph_codepage) + ":";
    const char *separator = " ";
    for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next) {
      text += separator + std::to_string(font->cpf_height) + "x" + std::to_string(font->cpf_width);
      separator = ", ";
    }
  }
  return text;
}

bool fits(const cpi_font *font, const glyvane_options &o) {
  return (o.height == 0 || font->cpf_height == static_cast<std::int32_t>(o.height)) &&
         (o.width == 0 || font->cpf_width == static_cast<std::int32_t>(o.width));
}

// The codepage number the option names: "850", or a table name "CP850".
std::string codepage_number(const std::string &name) {
  const bool prefixed =
      name.size() > 2 && (name[0] == 'C' || name[0] == 'c') && (name[1] == 'P' || name[1] == 'p');
  return prefixed ? name.substr(2) : name;
}

bool chosen_page(const cpi_codepage *page, const glyvane_options &o) {
  return is_screen(page) &&
         (o.codepage.empty() || std::to_string(page->cph_codepage) == codepage_number(o.codepage));
}

// The one screen font the options lead to; null, with the message, when
// they lead to none or to several.
const cpi_font *choose(const cpi_file &file, const char *name, const glyvane_options &o,
                       const cpi_codepage **page_found) {
  const cpi_font *found = nullptr;
  int count = 0;
  for (const cpi_codepage *page = file.cpi_pages; page; page = page->cph_next) {
    if (!chosen_page(page, o)) continue;
    for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next) {
      if (!fits(font, o)) continue;
      ++count;
      found = font;
      *page_found = page;
    }
  }
  if (count == 1) return found;
  message = std::string("CPI file ") + name +
            (count == 0 ? " holds no font of that codepage and size" : " holds several fonts") +
            " (" + contents(file) +
            "); choose one with --codepage=N and --height=H (and --width=W where two share a "
            "height)";
  return nullptr;
}

// The codepage's table: the one --mapping names, else the built-in one of
// its number. Null, with a warning, when there is none.
const char *find_table(const cpi_codepage *page, const glyvane_options &o,
                       const psf_mapping **map) {
  const std::string name =
      o.mapping.empty() ? "CP" + std::to_string(page->cph_codepage) : o.mapping;
  *map = psf_find_mapping(name.c_str());
  if (*map != nullptr) return nullptr;
  if (!o.mapping.empty()) {
    message = "Mapping " + o.mapping + " is no built-in table, alias or readable mapping file";
    return message.c_str();
  }
  std::fprintf(stderr,
               "Warning: the toolkit has no table for codepage %u, so the font has no Unicode "
               "table (--mapping=NAME names one)\n",
               static_cast<unsigned>(page->cph_codepage));
  return nullptr;
}

int label(psf_file *font, const psf_mapping *map) {
  for (std::uint32_t code = 0; code < font->psf_length && code < 256; ++code) {
    const auto code16 = static_cast<std::uint16_t>(code);
    if (const int rc = psf_unicode_label(font, code16, map, code16); rc != PSF_E_OK) return rc;
  }
  return PSF_E_OK;
}

const char *extract(const cpi_font *cpf, const psf_mapping *map, psf_file *font) {
  const auto count = static_cast<std::uint32_t>(cpf->cpf_nchars > 0 ? cpf->cpf_nchars : 0);
  int rc = psf_file_create(font, static_cast<std::uint32_t>(cpf->cpf_width),
                           static_cast<std::uint32_t>(cpf->cpf_height), count, map != nullptr);
  if (rc == PSF_E_OK) {
    const std::uint64_t bytes = std::uint64_t{count} * font->psf_charlen;
    if (cpf->cpf_data != nullptr)
      std::memcpy(font->psf_data, cpf->cpf_data,
                  bytes < cpf->cpf_datalen ? bytes : cpf->cpf_datalen);
    if (map != nullptr) rc = label(font, map);
  }
  return rc == PSF_E_OK ? nullptr : psf_error_string(rc);
}

}  // namespace

const char *glyvane_from_cpi(const std::uint8_t *data, std::size_t size, const char *name,
                             const glyvane_options &options, psf_file *font) {
  cpi_model model;
  cpi_read_info info{};
  int rc = cpi_read_memory(&model.file, data, size, &info);
  if (rc == PSF_E_OK) rc = cpi_bloat(&model.file);
  if (rc != PSF_E_OK) {
    message = std::string("CPI file ") + name + ": " +
              (info.cri_message[0] != '\0' ? info.cri_message : cpi_error_string(rc));
    return message.c_str();
  }
  const cpi_codepage *page = nullptr;
  const cpi_font *chosen = choose(model.file, name, options, &page);
  if (chosen == nullptr) return message.c_str();
  const psf_mapping *map = nullptr;
  if (const char *failed = find_table(page, options, &map)) return failed;
  return extract(chosen, map, font);
}

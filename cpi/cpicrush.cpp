// DRFONT pooling: turns a FONT or FONT.NT model into DRFONT by storing every
// distinct character (its glyphs in all cell sizes together) once. A hash
// table of the pooled characters finds an equal one without comparing with
// all of them. A DRFONT reader pairs the k-th font header of a codepage with
// the k-th glyph block, so every screen codepage ends with one font per
// block, blank where it had none of that cell size.
#include <cerrno>
#include <cstring>

#include "cpi.h"
#include "psfalloc.h"

namespace {

// One cell size during pooling.
struct ctmp {
  std::int32_t height;
  std::int32_t width;           // of the first font of this cell size
  std::int32_t charlen;         // bytes per glyph
  std::int32_t total;           // pool capacity in glyphs
  std::uint8_t *pool;           // pooled character j's glyph at j * charlen
  const std::uint8_t *current;  // this size's glyph of the character being pooled
  const cpi_codepage *owner;    // the last codepage seen with a font of this size
  ctmp *next;
};

// Stands in for a glyph that a codepage lacks in some cell size.
constexpr std::uint8_t blank_glyph[CPI_DRFONT_MAX_CHARLEN] = {};

ctmp *find_ctmp(ctmp *head, const cpi_font *font) {
  const std::int64_t charlen = cpi_glyph_size(font->cpf_height, font->cpf_width);
  for (ctmp *record = head; record; record = record->next)
    if (record->height == font->cpf_height && record->charlen == charlen) return record;
  return nullptr;
}

void free_ctmp(ctmp *head) {
  while (head) {
    ctmp *next = head->next;
    psf_free(head->pool);
    psf_free(head);
    head = next;
  }
}

bool is_screen(const cpi_codepage *page) {
  return page->cph_devtype == CPI_DEVTYPE_SCREEN;
}

int refuse_overflow() {
  errno = EOVERFLOW;
  return PSF_E_ERRNO;
}

// Gives the codepage an index table of cpi_count_chars entries, all 0.
int make_index(cpi_codepage *page) {
  const int count = cpi_count_chars(page);
  if (count <= 0) {
    psf_free(page->cph_index);
    page->cph_index = nullptr;
    page->cph_nindex = 0;
    return PSF_E_OK;
  }
  if (page->cph_index && page->cph_nindex == static_cast<std::uint32_t>(count)) return PSF_E_OK;
  auto *index = static_cast<std::uint16_t *>(psf_calloc(count, sizeof(std::uint16_t)));
  if (!index) return PSF_E_NOMEM;
  psf_free(page->cph_index);
  page->cph_index = index;
  page->cph_nindex = static_cast<std::uint32_t>(count);
  return PSF_E_OK;
}

// Makes the index tables and one ctmp per cell size, newest first, and counts
// the character positions of all screen codepages. Two fonts of one codepage
// in one ctmp would both name its block.
int collect_sizes(cpi_file *file, ctmp **list, std::uint64_t *positions) {
  for (cpi_codepage *page = file->cpi_pages; page; page = page->cph_next) {
    if (!is_screen(page)) continue;
    if (int status = make_index(page); status != PSF_E_OK) return status;
    if (page->cph_nindex > 0) *positions += page->cph_nindex;
    for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next) {
      ctmp *record = find_ctmp(*list, font);
      if (record && record->owner == page) return CPI_E_SHAREDBLOCK;
      if (!record) {
        const std::int64_t charlen = cpi_glyph_size(font->cpf_height, font->cpf_width);
        if (charlen > CPI_DRFONT_MAX_CHARLEN) return refuse_overflow();
        record = static_cast<ctmp *>(psf_calloc(1, sizeof(ctmp)));
        if (!record) return PSF_E_NOMEM;
        record->height = font->cpf_height;
        record->width = font->cpf_width;
        record->charlen = static_cast<std::int32_t>(charlen);
        record->next = *list;
        *list = record;
      }
      record->owner = page;
    }
  }
  return PSF_E_OK;
}

// A DRFONT file names a block by its glyph size alone.
bool glyph_sizes_distinct(const ctmp *list) {
  for (const ctmp *record = list; record; record = record->next)
    for (const ctmp *other = record->next; other; other = other->next)
      if (other->charlen == record->charlen) return false;
  return true;
}

std::uint32_t count_ctmp(const ctmp *list) {
  std::uint32_t count = 0;
  for (; list; list = list->next)
    ++count;
  return count;
}

// Every pool holds as many glyphs as there can be pooled characters: one per
// character position, and never more than the file can number.
int make_pools(ctmp *list, std::uint64_t positions) {
  const std::uint32_t capacity = positions < CPI_DRFONT_MAX_CHARS
                                     ? static_cast<std::uint32_t>(positions)
                                     : CPI_DRFONT_MAX_CHARS;
  for (ctmp *record = list; record; record = record->next) {
    record->total = static_cast<std::int32_t>(capacity);
    record->pool = static_cast<std::uint8_t *>(
        psf_malloc(static_cast<std::size_t>(record->charlen) * capacity));
    if (!record->pool) return PSF_E_NOMEM;
  }
  return PSF_E_OK;
}

void release_blocks(cpi_file *file) {
  for (std::uint32_t n = 0; n < file->cpi_nblocks; ++n)
    psf_free(file->cpi_blocks[n].drf_data);
  psf_free(file->cpi_blocks);
  file->cpi_blocks = nullptr;
  file->cpi_nblocks = 0;
}

const std::uint8_t *font_glyph(const cpi_font *font, std::int32_t position, std::int32_t charlen) {
  if (!font->cpf_data || position >= font->cpf_nchars) return nullptr;
  const std::uint64_t start = std::uint64_t{static_cast<std::uint32_t>(charlen)} * position;
  if (start > font->cpf_datalen || font->cpf_datalen - start < static_cast<std::uint32_t>(charlen))
    return nullptr;
  return font->cpf_data + start;
}

// Points every record's current glyph at the codepage's glyph of the given
// position, or at a blank glyph where the codepage has none of that size.
void select_glyphs(ctmp *list, const cpi_codepage *page, std::int32_t position) {
  for (ctmp *record = list; record; record = record->next)
    record->current = blank_glyph;
  for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next) {
    ctmp *record = find_ctmp(list, font);
    const std::uint8_t *glyph = font_glyph(font, position, record->charlen);
    if (glyph) record->current = glyph;
  }
}

// The pooled characters by the hash of their glyphs: open addressing with
// linear probing. Pooled characters all differ, so the one equal to a
// character is also the first equal one in pooling order.
struct pool_table {
  std::uint32_t *slots;   // pooled number + 1, or 0 for a free slot
  std::uint32_t *hashes;  // hash of each pooled character, by number
  std::uint32_t mask;     // slot count - 1; the slot count is a power of two
};

// Slots for at least twice the characters the pools can hold.
int make_table(pool_table *table, std::uint32_t capacity) {
  std::uint32_t slots = 16;
  while (slots < 2 * std::uint64_t{capacity})
    slots *= 2;
  table->slots = static_cast<std::uint32_t *>(
      psf_calloc(std::size_t{slots} + capacity, sizeof(std::uint32_t)));
  if (!table->slots) return PSF_E_NOMEM;
  table->hashes = table->slots + slots;
  table->mask = slots - 1;
  return PSF_E_OK;
}

// FNV-1a over the current glyph of every cell size, in list order.
std::uint32_t hash_current(const ctmp *list) {
  std::uint32_t hash = 2166136261u;
  for (const ctmp *record = list; record; record = record->next) {
    const std::uint8_t *glyph = record->current;
    for (std::int32_t i = 0; i < record->charlen; ++i)
      hash = (hash ^ glyph[i]) * 16777619u;
  }
  return hash;
}

// True when pooled character number equals the current one in every size.
bool same_character(const ctmp *list, std::uint32_t number) {
  for (const ctmp *record = list; record; record = record->next) {
    const std::size_t size = static_cast<std::size_t>(record->charlen);
    if (std::memcmp(record->current, record->pool + size * number, size) != 0) return false;
  }
  return true;
}

// The pooled character equal to the current one in every cell size, or
// pooled when there is none; *slot is then the free slot for it.
std::uint32_t find_pooled(const ctmp *list, const pool_table &table, std::uint32_t hash,
                          std::uint32_t pooled, std::uint32_t **slot) {
  for (std::uint32_t at = hash & table.mask;; at = (at + 1) & table.mask) {
    *slot = &table.slots[at];
    if (**slot == 0) return pooled;
    const std::uint32_t number = **slot - 1;
    if (table.hashes[number] == hash && same_character(list, number)) return number;
  }
}

void add_pooled(ctmp *list, std::uint32_t number) {
  for (ctmp *record = list; record; record = record->next) {
    const std::size_t size = static_cast<std::size_t>(record->charlen);
    std::memcpy(record->pool + size * number, record->current, size);
  }
}

int pool_characters(cpi_file *file, ctmp *list, const pool_table &table, std::uint32_t *pooled) {
  for (cpi_codepage *page = file->cpi_pages; page; page = page->cph_next) {
    if (!is_screen(page)) continue;
    for (std::uint32_t position = 0; position < page->cph_nindex; ++position) {
      select_glyphs(list, page, static_cast<std::int32_t>(position));
      const std::uint32_t hash = hash_current(list);
      std::uint32_t *slot = nullptr;
      const std::uint32_t number = find_pooled(list, table, hash, *pooled, &slot);
      if (number == *pooled) {
        if (number == CPI_DRFONT_MAX_CHARS) return refuse_overflow();
        add_pooled(list, number);
        table.hashes[number] = hash;
        *slot = number + 1;
        ++*pooled;
      }
      page->cph_index[position] = static_cast<std::uint16_t>(number);
    }
  }
  return PSF_E_OK;
}

// Block n takes the n-th record's first pooled glyphs; each pool goes once copied.
int build_blocks(cpi_file *file, ctmp *list, std::uint32_t pooled) {
  cpi_drfont *block = file->cpi_blocks;
  for (ctmp *record = list; record; record = record->next, ++block) {
    const std::size_t size = static_cast<std::size_t>(record->charlen) * pooled;
    block->drf_charlen = record->charlen;
    block->drf_datalen = static_cast<std::uint32_t>(size);
    block->drf_offset = 0;
    block->drf_data = static_cast<std::uint8_t *>(psf_malloc(size));
    if (!block->drf_data) return PSF_E_NOMEM;
    if (size > 0) std::memcpy(block->drf_data, record->pool, size);
    psf_free(record->pool);
    record->pool = nullptr;
  }
  return PSF_E_OK;
}

bool has_font_of(const ctmp *list, const ctmp *record, const cpi_codepage *page) {
  for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next)
    if (find_ctmp(const_cast<ctmp *>(list), font) == record) return true;
  return false;
}

// Calls visit(page, record) for every screen codepage and every cell size it
// has no font of, in codepage order and then list order.
template <typename Visit>
void for_each_missing_font(cpi_file *file, const ctmp *list, Visit visit) {
  for (cpi_codepage *page = file->cpi_pages; page; page = page->cph_next) {
    if (!is_screen(page)) continue;
    for (const ctmp *record = list; record; record = record->next)
      if (!has_font_of(list, record, page)) visit(page, record);
  }
}

// The blank fonts come from one chain, allocated whole before any is given
// to its codepage, so that a failure leaves the codepages as they were.
// Nothing can fail after that, so the hook hears of each font as it is added.
int add_blank_fonts(cpi_file *file, const ctmp *list, cpi_blank_font_hook hook, void *context) {
  cpi_font *chain = nullptr;
  bool failed = false;
  for_each_missing_font(file, list, [&](cpi_codepage *, const ctmp *) {
    if (failed) return;
    auto *font = static_cast<cpi_font *>(psf_calloc(1, sizeof(cpi_font)));
    if (!font) {
      failed = true;
      return;
    }
    font->cpf_next = chain;
    chain = font;
  });
  if (failed) {
    while (chain) {
      cpi_font *next = chain->cpf_next;
      psf_free(chain);
      chain = next;
    }
    return PSF_E_NOMEM;
  }
  for_each_missing_font(file, list, [&](cpi_codepage *page, const ctmp *record) {
    cpi_font *font = chain;
    chain = chain->cpf_next;
    const int count = cpi_count_chars(page);
    font->cpf_next = nullptr;
    font->cpf_height = record->height;
    font->cpf_width = record->width;
    font->cpf_nchars = count > 0 ? count : 0;
    font->cpf_datalen =
        static_cast<std::uint32_t>(record->charlen) * static_cast<std::uint32_t>(font->cpf_nchars);
    cpi_font **link = &page->cph_fonts;
    while (*link)
      link = &(*link)->cpf_next;
    *link = font;
    if (hook) hook(context, page->cph_codepage, font->cpf_height, font->cpf_width);
  });
  return PSF_E_OK;
}

void release_screen_bitmaps(cpi_file *file) {
  for (cpi_codepage *page = file->cpi_pages; page; page = page->cph_next) {
    if (!is_screen(page)) continue;
    for (cpi_font *font = page->cph_fonts; font; font = font->cpf_next) {
      psf_free(font->cpf_data);
      font->cpf_data = nullptr;
    }
  }
}

int crush(cpi_file *file, ctmp **list, pool_table *table, cpi_blank_font_hook hook, void *context) {
  std::uint64_t positions = 0;
  if (int status = collect_sizes(file, list, &positions); status != PSF_E_OK) return status;
  if (!*list) return PSF_E_EMPTY;
  const std::uint32_t nblocks = count_ctmp(*list);
  if (nblocks > CPI_DRFONT_MAX_BLOCKS) return refuse_overflow();
  if (!glyph_sizes_distinct(*list)) return CPI_E_GLYPHSIZE;
  if (int status = make_pools(*list, positions); status != PSF_E_OK) return status;
  if (int status = make_table(table, static_cast<std::uint32_t>((*list)->total));
      status != PSF_E_OK)
    return status;

  release_blocks(file);
  file->cpi_blocks = static_cast<cpi_drfont *>(psf_calloc(nblocks, sizeof(cpi_drfont)));
  if (!file->cpi_blocks) return PSF_E_NOMEM;
  file->cpi_nblocks = nblocks;

  std::uint32_t pooled = 0;
  if (int status = pool_characters(file, *list, *table, &pooled); status != PSF_E_OK) return status;
  if (int status = build_blocks(file, *list, pooled); status != PSF_E_OK) return status;
  if (int status = add_blank_fonts(file, *list, hook, context); status != PSF_E_OK) return status;
  release_screen_bitmaps(file);
  file->cpi_lead = 0x7F;
  std::memcpy(file->cpi_format, "DRFONT ", sizeof file->cpi_format);
  return PSF_E_OK;
}

}  // namespace

int cpi_crush(cpi_file *file) {
  return cpi_crush_with(file, nullptr, nullptr);
}

int cpi_crush_with(cpi_file *file, cpi_blank_font_hook hook, void *context) {
  if (cpi_is_drfont(file)) return PSF_E_OK;
  ctmp *list = nullptr;
  pool_table table{};
  const int status = crush(file, &list, &table, hook, context);
  psf_free(table.slots);
  free_ctmp(list);
  return status;
}

// The PSF font library: error codes, byte streams, the in-memory font with its
// Unicode directory, the PSF1/PSF2 reader and writer, the Unicode text notation
// and the conversion between the two PSF versions. Records are plain; every
// operation reports failure through its result and never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Error codes (psferror)

enum : int {
  PSF_E_OK = 0,
  PSF_E_NOMEM = -1,
  PSF_E_VERSION = -2,
  PSF_E_NOTPSF = -3,
  PSF_E_ERRNO = -4,
  PSF_E_EMPTY = -5,
  PSF_E_NOTUNICODE = -6,
  PSF_E_UNIDIR = -7,
  PSF_E_V2 = -8,
  PSF_E_NOTFOUND = -9,
  PSF_E_BANNED = -10,
  PSF_E_BADSTRING = -11,
  PSF_E_RANGE = -12,
};

// The text of an error code; for PSF_E_ERRNO the system's text for errno now.
const char *psf_error_string(int code);

// The message for a font file named fname that psf_read refused with code,
// written into text (size bytes with the terminating zero) and returned:
// "Out of memory", "Font file NAME: its Unicode table is cut short or
// malformed", "Font file NAME ends before the end of its glyphs" (errno
// ENODATA), "Cannot read font file NAME: SYSTEM TEXT", or "NAME: " and the
// code's text.
const char *psf_read_message(int code, const char *fname, char *text, std::size_t size);

// ---------------------------------------------------------------------------
// Constants of the file formats

inline constexpr std::uint32_t PSF2_MAGIC = 0x864AB572;
inline constexpr std::uint32_t PSF1_MAGIC = 0x0436;
inline constexpr std::uint32_t PSF2_HEADER_SIZE = 32;
inline constexpr std::uint32_t PSF1_HEADER_SIZE = 4;
inline constexpr std::uint32_t PSF_FLAG_UNICODE = 1;  // psf_flags bit 0

// In a Unicode directory: the mark that starts a sequence of code points.
inline constexpr std::uint32_t PSF_SEQUENCE_MARK = 0xFFFE;

// In a codepage mapping list: the terminator and the primary/secondary divider.
inline constexpr std::uint32_t PSF_MAP_END = 0xFFFF;
inline constexpr std::uint32_t PSF_MAP_SECONDARY = 0x1FFFF;

// ---------------------------------------------------------------------------
// Records

// One entry of a glyph's Unicode list.
struct psf_unicode_dirent {
  psf_unicode_dirent *ud_next;
  std::uint32_t ud_token;  // a code point, or PSF_SEQUENCE_MARK
};

inline constexpr int PSF_DIRENTS_PER_BLOCK = 32;

// One allocation of directory nodes, linked to the block allocated before it.
struct psf_unicode_block {
  psf_unicode_block *ub_prev;
  psf_unicode_dirent ub_nodes[PSF_DIRENTS_PER_BLOCK];
};

// Index from code point to glyph that speeds up lookups (psfindex).
struct psf_unicode_index;

// The in-memory font. The first eight fields mirror the PSF2 header.
struct psf_file {
  std::uint32_t psf_magic;
  std::uint32_t psf_version;
  std::uint32_t psf_hdrlen;
  std::uint32_t psf_flags;
  std::uint32_t psf_length;   // number of glyphs
  std::uint32_t psf_charlen;  // bytes per glyph
  std::uint32_t psf_height;
  std::uint32_t psf_width;
  std::uint8_t *psf_data;  // psf_length * psf_charlen bytes, or null

  // Unicode directory: one list head per slot, the free-node list and the
  // node blocks. Present exactly while psf_flags has PSF_FLAG_UNICODE.
  psf_unicode_dirent **psf_dirents;
  psf_unicode_dirent *psf_dirents_free;
  psf_unicode_block *psf_dirents_blocks;
  std::uint32_t psf_dirents_used;
  std::uint32_t psf_dirents_nfree;

  // Which glyph each code point finds, made by the first lookup and released
  // with the directory; null until then. Lookups take the font as const and
  // may still make it, so the field is mutable. The functions of this library
  // keep it right; code that changes the lists itself (links nodes in or
  // out, swaps list heads, rewrites a ud_token) must call
  // psf_unicode_changed before the next lookup.
  mutable psf_unicode_index *psf_index;
};

// A codepage mapping: for each character code, the first value of its list.
// A list holds primary values, optionally PSF_MAP_SECONDARY and secondary
// values, and ends with PSF_MAP_END.
struct psf_mapping {
  const char *pm_name;
  const std::uint32_t *pm_lists[256];
};

// A byte stream bound to one font, over a stdio stream or a memory area.
struct psfio {
  psf_file *psf;
  int (*readfunc)(psfio *io);                      // next byte 0..255, or -1
  int (*writefunc)(psfio *io, std::uint8_t byte);  // -1 on failure
  std::FILE *fp;
  std::uint8_t *array_ptr;
  std::int32_t array_len;
  // Whether the source tells how many bytes it holds from here on (memory
  // areas, regular files; not pipes or terminals), and that number. Lets the
  // reader refuse a header that promises more than the source has before
  // allocating for it. A zeroed record means "unknown".
  bool len_known;
  std::int64_t known_len;
};

// ---------------------------------------------------------------------------
// Byte streams (psfio)

void psfio_file_reader(psfio *io, psf_file *font, std::FILE *fp);
void psfio_file_writer(psfio *io, psf_file *font, std::FILE *fp);
void psfio_memory_reader(psfio *io, psf_file *font, const std::uint8_t *data, std::uint32_t len);
void psfio_memory_writer(psfio *io, psf_file *font, std::uint8_t *data, std::uint32_t len);

int psfio_get_byte(psfio *io, std::uint8_t *byte);
int psfio_get_bytes(psfio *io, std::uint8_t *buf, std::int32_t count);
int psfio_get_word(psfio *io, std::uint16_t *word);
int psfio_get_dword(psfio *io, std::uint32_t *dword);
int psfio_get_utf8(psfio *io, std::uint8_t lead, std::int32_t *value);
int psfio_put_byte(psfio *io, int byte);
int psfio_put_word(psfio *io, std::uint16_t word);
int psfio_put_dword(psfio *io, std::uint32_t dword);
int psfio_put_bytes(psfio *io, const std::uint8_t *buf, std::int32_t count);
int psfio_put_utf8(psfio *io, std::uint32_t value);

// ---------------------------------------------------------------------------
// Unicode directory (psfucs)

psf_unicode_block *psf_malloc_unicode_buffer(void);
int psf_file_create_unicode(psf_file *font);
void psf_file_delete_unicode(psf_file *font);
int psf_unicode_banned(std::uint32_t code_point);
int psf_unicode_add(psf_file *font, std::uint16_t glyph, std::uint32_t code_point);
int psf_unicode_delete(psf_file *font, std::uint16_t glyph, std::uint32_t code_point);
int psf_unicode_lookup(const psf_file *font, std::uint32_t code_point, std::int32_t *glyph);
// Tells the font that its lists were changed other than through this
// library: the code point index is dropped and the next lookup makes a new
// one from the lists as they stand.
void psf_unicode_changed(const psf_file *font);
int psf_unicode_addmap(psf_file *font, std::uint16_t glyph, const psf_mapping *map,
                       std::uint16_t code);
int psf_unicode_lookupmap(const psf_file *font, const psf_mapping *map, std::uint16_t code,
                          std::int32_t *glyph, std::uint32_t *found);

// As psf_unicode_addmap, but a value the directory refuses (which a mapping
// file may name) is left out instead of ending the list: labels a glyph with
// every primary value of a code that a Unicode table can hold.
int psf_unicode_label(psf_file *font, std::uint16_t glyph, const psf_mapping *map,
                      std::uint16_t code);

// ---------------------------------------------------------------------------
// Font record and PSF files (psflib)

void psf_file_new(psf_file *font);
int psf_file_create(psf_file *font, std::uint32_t width, std::uint32_t height, std::uint32_t length,
                    std::uint8_t unicode);
void psf_file_delete(psf_file *font);
int psf_read(psfio *io);
int psf_write(psfio *io);
int psf_file_read(psf_file *font, std::FILE *fp);
int psf_memory_read(psf_file *font, const std::uint8_t *data, std::uint32_t len);
int psf_file_write(psf_file *font, std::FILE *fp);
int psf_memory_write(psf_file *font, std::uint8_t *data, std::uint32_t len);

// ---------------------------------------------------------------------------
// Unicode text notation (psfucs2)

// Writes a glyph's list as text; the caller frees *text with psf_free.
int psf_unicode_to_string(const psf_unicode_dirent *head, char **text);
int psf_unicode_from_string(psf_file *font, std::uint16_t glyph, const char *text);

// ---------------------------------------------------------------------------
// Format version conversion (psfver)

int psf_force_v1(psf_file *font);
int psf_force_v2(psf_file *font);

// Choosing the strike: every fixed size of every face in the file (a .fon
// holds one face per size, an OpenType bitmap font several strikes in one
// face), described by its cell, and the one the caller asked for.
#include <cstdio>
#include <cstring>
#include <string_view>

#include <ft2build.h>
#include FT_MODULE_H

#include "ftinternal.h"

namespace {

struct strike {
  FT_Long face_index;
  FT_Int strike_index;
  std::uint32_t width;
  std::uint32_t height;
};

struct strike_list {
  strike items[PSFFT_MAX_SIZES];
  std::uint32_t count;
};

std::uint32_t pixels(FT_Pos value) {
  return value > 0 ? static_cast<std::uint32_t>((value + 32) >> 6) : 0;
}

bool starts_with(const std::uint8_t *data, std::size_t size, std::string_view magic) {
  return size >= magic.size() && std::memcmp(data, magic.data(), magic.size()) == 0;
}

// The driver of a format told by its first bytes, so that only it reads the
// font: its own error then tells what is wrong, and the other drivers never
// see data they would only refuse. Null lets every driver try.
const char *driver_name(const std::uint8_t *data, std::size_t size) {
  using namespace std::string_view_literals;
  if (starts_with(data, size, "STARTFONT"sv)) return "bdf";
  // PCF, plain or gzip-compressed (FreeType inflates it).
  if (starts_with(data, size,
                  "\x01"
                  "fcp"sv) ||
      starts_with(data, size, "\x1f\x8b"sv))
    return "pcf";
  // An MZ executable (.fon) or a bare FNT of version 2 or 3.
  if (starts_with(data, size, "MZ"sv) || starts_with(data, size, "\x00\x02"sv) ||
      starts_with(data, size, "\x00\x03"sv))
    return "winfonts";
  return nullptr;
}

int open_face(ftf_engine *engine, const std::uint8_t *data, std::size_t size, FT_Long index,
              FT_Face *face, psfft_report *report) {
  FT_Open_Args args{};
  args.flags = FT_OPEN_MEMORY;
  args.memory_base = data;
  args.memory_size = static_cast<FT_Long>(size);
  const char *name = driver_name(data, size);
  args.driver = name != nullptr ? FT_Get_Module(engine->library, name) : nullptr;
  if (args.driver != nullptr) args.flags |= FT_OPEN_DRIVER;
  const FT_Error error = FT_Open_Face(engine->library, &args, index, face);
  if (error == 0) return PSF_E_OK;
  *face = nullptr;
  return ftf_fail_ft(report, PSFFT_E_FONT, error, "not a font FreeType can read");
}

// The width that names a strike: the advance of 'M' where the face has one,
// since the declared average and maximum widths stray from the cell of many
// monospaced fonts; else the declared average width.
std::uint32_t strike_width(FT_Face face, FT_Int index) {
  if (face->charmap == nullptr && face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
  const FT_UInt glyph = FT_Get_Char_Index(face, 'M');
  if (glyph != 0 && FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) == 0 && face->glyph->advance.x > 0)
    return pixels(face->glyph->advance.x);
  const FT_Short width = face->available_sizes[index].width;
  return width > 0 ? static_cast<std::uint32_t>(width) : pixels(face->size->metrics.max_advance);
}

// Adds the strikes of one face; each is selected once to learn its cell.
int add_strikes(FT_Face face, FT_Long face_index, strike_list *list, psfft_report *report) {
  for (FT_Int i = 0; i < face->num_fixed_sizes && list->count < PSFFT_MAX_SIZES; ++i) {
    const FT_Error error = FT_Select_Size(face, i);
    if (error != 0) return ftf_fail_ft(report, PSFFT_E_FONT, error, "cannot select a font size");
    std::int32_t ascent = 0;
    std::uint32_t height = 0;
    ftf_strike_extent(face, &ascent, &height);
    list->items[list->count++] = {face_index, i, strike_width(face, i), height};
  }
  return PSF_E_OK;
}

int collect_strikes(ftf_engine *engine, const std::uint8_t *data, std::size_t size,
                    strike_list *list, psfft_report *report) {
  list->count = 0;
  FT_Long faces = 1;
  for (FT_Long index = 0; index < faces && list->count < PSFFT_MAX_SIZES; ++index) {
    FT_Face face = nullptr;
    int rc = open_face(engine, data, size, index, &face, report);
    if (rc != PSF_E_OK) return rc;
    if (index == 0) faces = face->num_faces;
    rc = add_strikes(face, index, list, report);
    FT_Done_Face(face);
    if (rc != PSF_E_OK) return rc;
  }
  return PSF_E_OK;
}

void describe_sizes(const strike_list *list, char *text, std::size_t size) {
  std::size_t used = 0;
  text[0] = '\0';
  for (std::uint32_t i = 0; i < list->count && used < size; ++i) {
    const int n = std::snprintf(text + used, size - used, "%s%ux%u", i == 0 ? "" : ", ",
                                list->items[i].width, list->items[i].height);
    if (n < 0) break;
    used += static_cast<std::size_t>(n);
  }
}

// The strike the options ask for; -1 after a failure has been reported.
int choose_strike(const strike_list *list, const psfft_options *options, psfft_report *report) {
  char sizes[160];
  describe_sizes(list, sizes, sizeof sizes);
  if (list->count == 0)
    return ftf_fail(report, PSFFT_E_SIZE, "Font has no bitmap sizes (an outline font)"), -1;
  if (options->fo_height == 0) {
    if (list->count == 1) return 0;
    return ftf_fail(report, PSFFT_E_SIZE,
                    "Font file has several sizes (%s); choose one with --height=H", sizes),
           -1;
  }
  int found = -1;
  for (std::uint32_t i = 0; i < list->count; ++i) {
    if (list->items[i].height != options->fo_height) continue;
    if (found < 0 || list->items[i].width == options->fo_width) found = static_cast<int>(i);
    if (list->items[i].width == options->fo_width) break;
  }
  if (found < 0)
    ftf_fail(report, PSFFT_E_SIZE, "Font file has no size of height %u (sizes: %s)",
             options->fo_height, sizes);
  return found;
}

}  // namespace

void ftf_strike_extent(FT_Face face, std::int32_t *ascent, std::uint32_t *height) {
  const FT_Size_Metrics &metrics = face->size->metrics;
  const std::uint32_t above = pixels(metrics.ascender);
  const std::uint32_t below = pixels(-metrics.descender);
  *ascent = static_cast<std::int32_t>(above < PSFFT_MAX_CELL * 2 ? above : PSFFT_MAX_CELL * 2);
  *height = above + below;
}

int ftf_open_strike(ftf_engine *engine, const std::uint8_t *data, std::size_t size,
                    const psfft_options *options, FT_Face *face, psfft_report *report) {
  *face = nullptr;
  strike_list list;
  int rc = collect_strikes(engine, data, size, &list, report);
  if (rc != PSF_E_OK) return rc;
  const int chosen = choose_strike(&list, options, report);
  if (chosen < 0) return PSFFT_E_SIZE;
  const strike &pick = list.items[chosen];
  rc = open_face(engine, data, size, pick.face_index, face, report);
  if (rc != PSF_E_OK) return rc;
  const FT_Error error = FT_Select_Size(*face, pick.strike_index);
  if (error == 0) return PSF_E_OK;
  FT_Done_Face(*face);
  *face = nullptr;
  return ftf_fail_ft(report, PSFFT_E_FONT, error, "cannot select a font size");
}

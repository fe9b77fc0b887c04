// Allocation-failure sweeps that the module suites do not make: each
// operation runs with allocation n failing, n = 1, 2, ... until it no longer
// reaches allocation n; every failing run gives the documented result, leaves
// its record as the module promises and leaks nothing (the sanitizer build
// runs LeakSanitizer). Each sweep prints how many allocation points it failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cnvlist.h"
#include "cnvshell.h"
#include "cpi.h"
#include "fixtures.h"
#include "mappings.h"
#include "mappings_internal.h"
#include "psfalloc.h"

// The shell's file layer names the program in its reports.
const char *cnv_progname = "SWEEP";

namespace reliability {
namespace {

using testsupport::TempDir;
using testsupport::write_file;
using Values = std::vector<std::uint32_t>;

// One sweep: prepare() builds the inputs with every allocation working, run()
// performs the operation with allocation n failing, and check(reached) looks
// at the outcome with allocations working again; reached tells whether the
// operation came to allocation n. Stops at the first run that did not.
// Returns the number of allocation points failed.
unsigned long sweep(const std::string &what, const std::function<void()> &prepare,
                    const std::function<void()> &run, const std::function<void(bool)> &check) {
  unsigned long n = 1;
  for (;; ++n) {
    SCOPED_TRACE(what + ": failing allocation " + std::to_string(n));
    prepare();
    psf_alloc_fail_at(n);
    run();
    const bool reached = psf_alloc_count() >= n;
    psf_alloc_fail_at(0);
    check(reached);
    if (!reached || n == 100000) break;
  }
  std::printf("%s: %lu allocation points\n", what.c_str(), n - 1);
  return n - 1;
}

// A font record that is released however the test ends.
struct Font {
  Font() { psf_file_new(&f); }
  ~Font() { psf_file_delete(&f); }
  Font(const Font &) = delete;
  Font &operator=(const Font &) = delete;
  psf_file f;
};

// A stdio stream over bytes, without a size the reader could learn: the
// reader treats it like a pipe.
struct Stream {
  explicit Stream(const Bytes &bytes) : data(bytes) {
    fp = fmemopen(data.data(), data.size(), "rb");
  }
  ~Stream() {
    if (fp != nullptr) std::fclose(fp);
  }
  Stream(const Stream &) = delete;
  Stream &operator=(const Stream &) = delete;
  Bytes data;
  std::FILE *fp;
};

Values list_of(const psf_file &font, std::uint32_t glyph) {
  Values list;
  for (const psf_unicode_dirent *d = font.psf_dirents[glyph]; d != nullptr; d = d->ud_next)
    list.push_back(d->ud_token);
  return list;
}

// The size cap of the allocation seam, which the fuzz targets use: blocks
// above it fail like any failing allocation, smaller ones are untouched.
TEST(AllocLimit, RefusesOnlyLargerBlocks) {
  psf_alloc_limit(100);
  void *exact = psf_malloc(100);
  void *zeroed = psf_calloc(10, 10);
  EXPECT_EQ(psf_malloc(101), nullptr);
  EXPECT_EQ(psf_calloc(11, 10), nullptr);
  EXPECT_EQ(psf_calloc(SIZE_MAX / 2, 4), nullptr);
  EXPECT_EQ(psf_realloc(exact, 101), nullptr);  // keeps the block
  psf_alloc_limit(0);
  ASSERT_NE(exact, nullptr);
  ASSERT_NE(zeroed, nullptr);
  void *grown = psf_realloc(exact, 1000);
  EXPECT_NE(grown, nullptr);
  psf_free(grown != nullptr ? grown : exact);
  psf_free(zeroed);
}

// Reading from a source of unknown size grows the bitmap area as the bytes
// arrive; a growth that fails must keep what was read and leak nothing.
TEST(AllocSweep, ReadFromUnsizedSource) {
  const std::pair<const char *, Bytes> fonts[] = {
      {"unsized PSF2 read", make_font(3000, 8, 16, true)},
      {"unsized PSF1 read", make_font(512, 8, 16, true, true)},
  };
  for (const auto &font_case : fonts) {
    const char *what = font_case.first;
    const Bytes &bytes = font_case.second;
    ASSERT_FALSE(bytes.empty());
    Font good;
    {
      Stream stream(bytes);
      ASSERT_EQ(psf_file_read(&good.f, stream.fp), PSF_E_OK);
    }
    std::unique_ptr<Font> font;
    std::unique_ptr<Stream> stream;
    int rc = PSF_E_OK;
    const unsigned long points = sweep(
        what,
        [&] {
          font = std::make_unique<Font>();
          stream = std::make_unique<Stream>(bytes);
        },
        [&] { rc = psf_file_read(&font->f, stream->fp); },
        [&](bool reached) {
          if (!reached) {
            ASSERT_EQ(rc, PSF_E_OK);
            EXPECT_EQ(font->f.psf_length, good.f.psf_length);
            EXPECT_EQ(0, std::memcmp(font->f.psf_data, good.f.psf_data,
                                     std::size_t{good.f.psf_length} * good.f.psf_charlen));
            return;
          }
          EXPECT_EQ(rc, PSF_E_NOMEM);
          if (font->f.psf_data == nullptr) {
            EXPECT_EQ(font->f.psf_length, 0u);  // failed before taking the header
          } else {
            EXPECT_EQ(font->f.psf_length, good.f.psf_length);
          }
          font.reset();  // releases whatever the failed read left
        });
    EXPECT_GE(points, 3u);  // bitmaps, directory slots, node blocks
  }
}

// Lookups build an index on first use; without memory for it they scan the
// directory and find the same glyphs. A lookup never reports lack of memory.
TEST(AllocSweep, LookupWithoutMemoryForItsIndex) {
  const Bytes bytes = make_font(300, 8, 8, true, false, 0x100);
  const psf_mapping *cp437 = psf_find_mapping("CP437");
  ASSERT_NE(cp437, nullptr);
  const std::uint32_t queries[] = {0x100, 0x101, 0x1FF, 0x22B, 0x41, 0x30A, 0x99999, 0xFDD0};

  auto look_up = [&](const psf_file &font) {
    std::vector<std::pair<int, std::int32_t>> results;
    for (std::uint32_t code_point : queries) {
      std::int32_t glyph = -1;
      results.emplace_back(psf_unicode_lookup(&font, code_point, &glyph), glyph);
    }
    for (std::uint16_t code = 0; code < 256; ++code) {
      std::int32_t glyph = -1;
      std::uint32_t found = 0;
      results.emplace_back(psf_unicode_lookupmap(&font, cp437, code, &glyph, &found),
                           glyph ^ static_cast<std::int32_t>(found << 16));
    }
    return results;
  };
  Font good;
  ASSERT_EQ(psf_memory_read(&good.f, bytes.data(), static_cast<std::uint32_t>(bytes.size())),
            PSF_E_OK);
  const auto expected = look_up(good.f);

  std::unique_ptr<Font> font;
  std::vector<std::pair<int, std::int32_t>> results;
  const unsigned long points = sweep(
      "psf_unicode_lookup and lookupmap",
      [&] {
        font = std::make_unique<Font>();
        ASSERT_EQ(psf_memory_read(&font->f, bytes.data(), static_cast<std::uint32_t>(bytes.size())),
                  PSF_E_OK);
        // The reader hands over an index; a change to the directory drops
        // it, so the first lookup has to build one.
        ASSERT_EQ(psf_unicode_add(&font->f, 0, 0x12345), PSF_E_OK);
        ASSERT_EQ(psf_unicode_delete(&font->f, 0, 0x12345), PSF_E_OK);
        ASSERT_EQ(font->f.psf_index, nullptr);
      },
      [&] { results = look_up(font->f); },
      [&](bool) {
        EXPECT_EQ(results, expected);
        font.reset();
      });
  EXPECT_GT(points, 0u);
}

// psf_unicode_addmap adds a code's primary values one by one; the first
// failure is returned with the values before it left in the list.
TEST(AllocSweep, AddMapKeepsTheValuesBeforeTheFailure) {
  static std::uint32_t values[80];
  Values primary;
  for (std::uint32_t i = 0; i < 70; ++i) {
    values[i] = 0x400 + i;
    primary.push_back(0x400 + i);
  }
  values[70] = PSF_MAP_SECONDARY;
  values[71] = 0x41;
  values[72] = PSF_MAP_END;
  psf_mapping map{"sweep", {}};
  for (auto &list : map.pm_lists)
    list = values + 72;
  map.pm_lists[0x41] = values;

  std::unique_ptr<Font> font;
  int rc = PSF_E_OK;
  const unsigned long points = sweep(
      "psf_unicode_addmap",
      [&] {
        font = std::make_unique<Font>();
        ASSERT_EQ(psf_file_create(&font->f, 8, 8, 4, 1), PSF_E_OK);
      },
      [&] { rc = psf_unicode_addmap(&font->f, 2, &map, 0x41); },
      [&](bool reached) {
        const Values list = list_of(font->f, 2);
        if (!reached) {
          EXPECT_EQ(rc, PSF_E_OK);
          EXPECT_EQ(list, primary);
        } else {
          EXPECT_EQ(rc, PSF_E_NOMEM);
          // Node blocks hold 32 nodes: the first block came with the font.
          EXPECT_EQ(list.size() % PSF_DIRENTS_PER_BLOCK, 0u);
          EXPECT_EQ(list, Values(primary.begin(), primary.begin() + list.size()));
        }
        EXPECT_EQ(font->f.psf_dirents_used, list.size());
        font.reset();
      });
  EXPECT_EQ(points, 2u);
}

// Loading a mapping file by name: a failed load registers nothing, and the
// same name loads into the same slot once memory is there.
TEST(AllocSweep, MappingFilesThroughLookup) {
  TempDir dir;
  Bytes binary = testsupport::to_bytes("VORNDALE CODEPAGE MAP\r\n\x1a");
  binary.resize(64, 0);
  put32(binary, 512);
  binary.resize(128, 0);
  for (std::uint32_t code = 0; code < 256; ++code) {
    put32(binary, 0x2500 + code);
    put32(binary, PSF_MAP_END);
  }
  write_file(dir.file("map.bin"), binary);
  write_file(dir.file("map.txt"), std::string("0x00-0xff idem\n0x41 U+0391 U*0041\n"));

  for (const std::string &path : {dir.file("map.bin"), dir.file("map.txt")}) {
    const int slot = cp_free_slot();
    ASSERT_GE(slot, 0);
    const psf_mapping *map = nullptr;
    const unsigned long points = sweep(
        "psf_find_mapping of " + path.substr(path.size() - 7), [] {},
        [&] { map = psf_find_mapping(path.c_str()); },
        [&](bool reached) {
          if (reached) {
            EXPECT_EQ(map, nullptr);
            EXPECT_EQ(cp_free_slot(), slot);
            EXPECT_EQ(codepages[slot], nullptr);
            return;
          }
          ASSERT_NE(map, nullptr);
          EXPECT_EQ(map, codepages[slot]);
          EXPECT_STREQ(map->pm_name, path.c_str());
          EXPECT_EQ(*map->pm_lists[0x41], path.ends_with(".bin") ? 0x2541u : 0x391u);
        });
    EXPECT_EQ(points, 1u);  // one block holds the record, the name and the values
  }
  for (psf_mapping *&loaded : codepages) {
    psf_free(loaded);
    loaded = nullptr;
  }
}

// The multi-file shell's name array: a failed copy or growth ends the list
// file with the report, keeping the names stored before it.
TEST(AllocSweep, ListFileNames) {
  TempDir dir;
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 25; ++i) {
    expected.push_back("font" + std::to_string(i) + ".psf");
    text += expected.back() + (i % 4 == 3 ? "\n" : " \t");
  }
  write_file(dir.file("names.lst"), text);

  std::unique_ptr<shell::NameList> names;
  bool initialised = false, read = false;
  std::string err;
  const unsigned long points = sweep(
      "list file names", [&] { names = std::make_unique<shell::NameList>(); },
      [&] {
        ::testing::internal::CaptureStderr();
        initialised = names->init();
        read = initialised && shell::parse_listfile(dir.file("names.lst").c_str(), *names);
        err = ::testing::internal::GetCapturedStderr();
      },
      [&](bool reached) {
        EXPECT_EQ(read, !reached);
        if (reached && initialised) {
          EXPECT_EQ(err, "Out of memory building argument list\n");
        } else {
          EXPECT_EQ(err, "");
        }
        ASSERT_LE(names->count(), 25);
        for (int i = 0; i < names->count(); ++i)
          EXPECT_EQ(names->names()[i], expected[static_cast<std::size_t>(i)]);
        if (!reached) {
          EXPECT_EQ(names->count(), 25);
        }
        names.reset();
      });
  EXPECT_EQ(points, 1u + 25u + 2u);  // the array, a copy of each name, two growths
}

// The writer's one allocation per codepage (the sorting array) is optional:
// without it the fonts keep their order, so fonts given in the sorted order
// are written the same.
TEST(AllocSweep, CpiWriterGoesOnWithoutItsSortingArrays) {
  for (const bool drfont : {false, true}) {
    std::unique_ptr<cpi_file, void (*)(cpi_file *)> model(new cpi_file, [](cpi_file *file) {
      cpi_delete(file);
      delete file;
    });
    cpi_new(model.get(), CPI_LAYOUT_FONT);
    for (int number : {437, 850, 860}) {
      cpi_codepage *page = cpi_add_page(model.get(), number);
      ASSERT_NE(page, nullptr);
      page->cph_devtype = CPI_DEVTYPE_SCREEN;
      std::memcpy(page->cph_devname, "EGA     ", 9);
      // FONT lists fonts by descending height, DRFONT by ascending size.
      for (int height : drfont ? std::vector<int>{8, 14, 16} : std::vector<int>{16, 14, 8}) {
        cpi_font *font = cph_add_font(page);
        ASSERT_NE(font, nullptr);
        font->cpf_height = height;
        font->cpf_width = 8;
        font->cpf_nchars = 256;
        font->cpf_datalen = 256u * static_cast<std::uint32_t>(height);
        font->cpf_data = static_cast<std::uint8_t *>(psf_calloc(font->cpf_datalen, 1));
        ASSERT_NE(font->cpf_data, nullptr);
        for (std::uint32_t i = 0; i < font->cpf_datalen; ++i)
          font->cpf_data[i] = static_cast<std::uint8_t>(i * 7 + number + height);
      }
    }
    if (drfont) {
      ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
    }

    auto save = [&](int *rc) {
      char *bytes = nullptr;
      std::size_t size = 0;
      std::FILE *out = open_memstream(&bytes, &size);
      *rc = cpi_savefile(model.get(), out, 1);
      std::fclose(out);
      std::string saved(bytes, size);
      std::free(bytes);
      return saved;
    };
    int rc = PSF_E_OK;
    const std::string good = save(&rc);
    ASSERT_EQ(rc, PSF_E_OK);
    std::string saved;
    const unsigned long points = sweep(
        drfont ? "cpi_savefile DRFONT" : "cpi_savefile FONT", [] {}, [&] { saved = save(&rc); },
        [&](bool) {
          EXPECT_EQ(rc, PSF_E_OK);
          EXPECT_EQ(saved, good);
        });
    EXPECT_EQ(points, 3u);  // one sorting array per codepage
  }
}

}  // namespace
}  // namespace reliability

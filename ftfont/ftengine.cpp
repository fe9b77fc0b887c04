// One FreeType library per conversion, its memory taken from the allocation
// seam so that the failure tests reach FreeType's allocations too.
#include <ft2build.h>
#include FT_MODULE_H

#include "ftinternal.h"
#include "psfalloc.h"

namespace {

std::size_t block_size(long size) {
  return size > 0 ? static_cast<std::size_t>(size) : 1;
}

// Notes a refused allocation in the engine record, whose record is memory->user.
void *noted(FT_Memory memory, void *block) {
  if (block == nullptr) static_cast<ftf_engine *>(memory->user)->refused = true;
  return block;
}

void *ft_alloc(FT_Memory memory, long size) {
  return noted(memory, psf_malloc(block_size(size)));
}

void ft_free(FT_Memory, void *block) {
  psf_free(block);
}

void *ft_realloc(FT_Memory memory, long, long new_size, void *block) {
  return noted(memory, psf_realloc(block, block_size(new_size)));
}

}  // namespace

int ftf_engine_open(ftf_engine *engine, psfft_report *report) {
  engine->memory.user = engine;
  engine->refused = false;
  engine->memory.alloc = ft_alloc;
  engine->memory.free = ft_free;
  engine->memory.realloc = ft_realloc;
  engine->library = nullptr;
  const FT_Error error = FT_New_Library(&engine->memory, &engine->library);
  if (error != 0) {
    engine->library = nullptr;
    return ftf_fail_ft(report, PSFFT_E_FONT, error, "FreeType cannot start");
  }
  // A module that could not be added is left out without a word, and a
  // driver whose helper module is missing may crash on the first face.
  FT_Add_Default_Modules(engine->library);
  if (!engine->refused) return PSF_E_OK;
  ftf_engine_close(engine);
  return ftf_fail(report, PSF_E_NOMEM, "Out of memory");
}

void ftf_engine_close(ftf_engine *engine) {
  if (engine->library != nullptr) FT_Done_Library(engine->library);
  engine->library = nullptr;
}

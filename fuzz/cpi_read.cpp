// Fuzz target: the CPI reader, with a round trip. Whatever reads is written
// in its own layout and arrangement and must read back to the same model
// (and the same listing facts); a second write gives the same bytes. With
// bit 5 of the control byte set the payload comes through a stdio stream.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cpi.h"
#include "fuzz_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t stream_bit = 0x20;

// A zero count counts as equal without calling memcmp, so empty fields whose pointers may be null
// are never passed to it.
bool same_bytes(const std::uint8_t *a, const std::uint8_t *b, std::size_t count) {
  return count == 0 || std::memcmp(a, b, count) == 0;
}

// Every header field must match, and both fonts must either have or lack data; the bytes are
// compared only when data is present, over the shared length already checked equal.
void check_same_font(const cpi_font &a, const cpi_font &b) {
  FUZZ_CHECK(a.cpf_prtype == b.cpf_prtype && a.cpf_esclen == b.cpf_esclen);
  FUZZ_CHECK(a.cpf_height == b.cpf_height && a.cpf_width == b.cpf_width);
  FUZZ_CHECK(a.cpf_nchars == b.cpf_nchars);
  FUZZ_CHECK(a.cpf_xaspect == b.cpf_xaspect && a.cpf_yaspect == b.cpf_yaspect);
  FUZZ_CHECK(a.cpf_datalen == b.cpf_datalen);
  FUZZ_CHECK((a.cpf_data == nullptr) == (b.cpf_data == nullptr));
  if (a.cpf_data) FUZZ_CHECK(same_bytes(a.cpf_data, b.cpf_data, a.cpf_datalen));
}

void check_same_page(const cpi_codepage &a, const cpi_codepage &b) {
  FUZZ_CHECK(a.cph_devtype == b.cph_devtype);
  FUZZ_CHECK(std::memcmp(a.cph_devname, b.cph_devname, sizeof a.cph_devname) == 0);
  FUZZ_CHECK(a.cph_codepage == b.cph_codepage);
  FUZZ_CHECK(a.cph_nindex == b.cph_nindex);
  // The index tables are compared only when non-empty, over cph_nindex entries of their element
  // size.
  FUZZ_CHECK(a.cph_nindex == 0 ||
             std::memcmp(a.cph_index, b.cph_index, a.cph_nindex * sizeof *a.cph_index) == 0);
  const cpi_font *fa = a.cph_fonts;
  const cpi_font *fb = b.cph_fonts;
  // Both font chains are walked in step; the check after the loop requires them to end together,
  // so an extra font on either side fails.
  for (; fa && fb; fa = fa->cpf_next, fb = fb->cpf_next)
    check_same_font(*fa, *fb);
  FUZZ_CHECK(!fa && !fb);
}

void check_same_model(const cpi_file &a, const cpi_file &b) {
  FUZZ_CHECK(a.cpi_lead == b.cpi_lead);
  FUZZ_CHECK(std::memcmp(a.cpi_format, b.cpi_format, sizeof a.cpi_format) == 0);
  FUZZ_CHECK(a.cpi_nblocks == b.cpi_nblocks);
  for (std::uint32_t n = 0; n < a.cpi_nblocks; ++n) {
    const cpi_drfont &x = a.cpi_blocks[n];
    const cpi_drfont &y = b.cpi_blocks[n];
    FUZZ_CHECK(x.drf_charlen == y.drf_charlen && x.drf_datalen == y.drf_datalen);
    FUZZ_CHECK(same_bytes(x.drf_data, y.drf_data, x.drf_datalen));
  }
  const cpi_codepage *pa = a.cpi_pages;
  const cpi_codepage *pb = b.cpi_pages;
  for (; pa && pb; pa = pa->cph_next, pb = pb->cph_next)
    check_same_page(*pa, *pb);
  FUZZ_CHECK(!pa && !pb);
  FUZZ_CHECK(a.cpi_commentlen == b.cpi_commentlen);
  FUZZ_CHECK(same_bytes(a.cpi_comment, b.cpi_comment, a.cpi_commentlen));
}

// Writes the model to a growing memory buffer; grouped passes 0 to cpi_savefile and interleaved
// passes 1, and the save must succeed.
Bytes write(cpi_file *file, bool grouped) {
  char *buffer = nullptr;
  std::size_t size = 0;
  std::FILE *out = open_memstream(&buffer, &size);
  FUZZ_CHECK(out != nullptr);
  FUZZ_CHECK(cpi_savefile(file, out, grouped ? 0 : 1) == PSF_E_OK);
  std::fclose(out);
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

// With stream set the bytes go through fmemopen, whose signature needs the const_cast though the
// mode only reads; if fmemopen returns null the memory reader is used instead.
int read(cpi_file *file, std::span<const std::uint8_t> bytes, bool stream, cpi_read_info *info) {
  std::FILE *in =
      stream ? fmemopen(const_cast<std::uint8_t *>(bytes.data()), bytes.size(), "rb") : nullptr;
  if (!in) return cpi_read_memory(file, bytes.data(), bytes.size(), info);
  const int status = cpi_read_stream(file, in, info);
  std::fclose(in);
  return status;
}

void round_trip(cpi_file *file, const cpi_read_info &info) {
  const Bytes first = write(file, info.cri_grouped);  // sorts the model as the file has it
  cpi_file again;
  cpi_read_info again_info{};
  // The written bytes must read back with the same layout, arrangement and comment fact as the
  // first read, then the same model field by field, and a second write must give exactly the first
  // bytes.
  FUZZ_CHECK(cpi_read_memory(&again, first.data(), first.size(), &again_info) == PSF_E_OK);
  FUZZ_CHECK(again_info.cri_layout == info.cri_layout);
  FUZZ_CHECK(again_info.cri_grouped == info.cri_grouped);
  FUZZ_CHECK(again_info.cri_comment == info.cri_comment);
  check_same_model(*file, again);
  FUZZ_CHECK(write(&again, again_info.cri_grouped) == first);
  cpi_delete(&again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  // An empty payload is always read from memory, whatever the control bit says.
  const bool stream = (input.control() & stream_bit) != 0 && !input.payload().empty();
  cpi_file file;
  cpi_new(&file, CPI_LAYOUT_FONT);
  cpi_read_info info{};
  const int status = read(&file, input.payload(), stream, &info);
  // Failing mode ends here, so the round trip below runs without it.
  input.stop_failing();
  if (status != PSF_E_OK) {
    // A refused input must leave a message and an empty model: no pages, no DRFONT blocks, no
    // comment.
    FUZZ_CHECK(info.cri_message[0] != '\0');
    FUZZ_CHECK(!file.cpi_pages && !file.cpi_blocks && !file.cpi_comment);
  } else {
    round_trip(&file, info);
  }
  cpi_delete(&file);
  return 0;
}

// gzip data made with zlib itself.
#include "gzip_writer.h"

#include <zlib.h>

namespace fuzz {

namespace {

// Appends one gzip member to out. If deflate fails, the partial member stays in out, which is why
// gzip_bytes drops everything on any failure.
bool deflate_member(std::span<const std::uint8_t> bytes, int level,
                    std::vector<std::uint8_t> &out) {
  z_stream stream{};
  // 15 window bits, plus 16 for the gzip wrapper.
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  const std::size_t start = out.size();
  // deflateBound plus slack gives room for a single Z_FINISH call to finish the member; the
  // surplus is trimmed back to total_out afterwards.
  out.resize(start + deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
  stream.next_in = const_cast<Bytef *>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data() + start;
  stream.avail_out = static_cast<uInt>(out.size() - start);
  const int rc = deflate(&stream, Z_FINISH);
  out.resize(start + stream.total_out);
  deflateEnd(&stream);
  return rc == Z_STREAM_END;
}

}  // namespace

std::vector<std::uint8_t> gzip_bytes(std::span<const std::uint8_t> bytes, int members, int level) {
  std::vector<std::uint8_t> out;
  if (members < 1) members = 1;
  const std::size_t piece = bytes.size() / static_cast<std::size_t>(members);
  std::size_t pos = 0;
  for (int n = 0; n < members; ++n) {
    // The last member takes the remainder: 10 bytes in 3 members gives pieces of 3, 3 and 4.
    const std::size_t count = n + 1 == members ? bytes.size() - pos : piece;
    if (!deflate_member(bytes.subspan(pos, count), level, out)) return {};
    pos += count;
  }
  return out;
}

}  // namespace fuzz

// Fuzz target: the text font description, on every path a real run takes.
//
// A payload that starts with byte 2 drives a generator of well-formed
// descriptions (header lines in any order, glyph sections with pixels spread
// over lines among ignored characters, Unicode lists before or after the
// bitmap) whose font is known as it is written: glyvane_convert must write
// exactly that font, pixel for pixel and list for list.
//
// Any other payload is a description as it is; with control bit 7 set, the
// part after the payload's first byte 1 is repeated until the text passes
// 64 KiB, so that regular files are read over several blocks. The text read
// from a memory area, a regular file, a memory stream and a pipe gives the
// same font or the same message and the same reports; glyvane_convert (with
// the options psf1 and psf2 of control bits 5 and 6) writes the same bytes
// and returns the same message from a file and from a pipe, and without
// options writes the font that the reader built.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "font_snapshot.h"
#include "fuzz_support.h"
#include "glyvane_convert.h"
#include "pipe_stream.h"
#include "psfdesc.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t output_limit = 1 << 20;
constexpr std::uint8_t generator_mark = 2;
constexpr std::uint8_t repeat_mark = 1;
constexpr std::size_t repeated_size = (1 << 16) + 4096;

std::span<const std::uint8_t> bytes_of(const std::string &text) {
  return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

// ---------------------------------------------------------------------------
// What the reader and the converter make of the text, by every stream.

struct ReadOutcome {
  std::string message;  // empty on success
  std::string reports;
  std::optional<fuzz::FontSnapshot> font;
  bool operator==(const ReadOutcome &) const = default;
};

template <typename Read>
ReadOutcome read_with(Read read) {
  char *reports = nullptr;
  std::size_t length = 0;
  std::FILE *out = open_memstream(&reports, &length);
  FUZZ_CHECK(out != nullptr);
  psf_file font;
  psf_file_new(&font);
  const char *message = read(&font, out);
  ReadOutcome outcome{message != nullptr ? message : "", "", std::nullopt};
  std::fclose(out);
  outcome.reports.assign(reports, length);
  std::free(reports);
  if (message == nullptr) outcome.font = fuzz::snapshot(font);
  psf_file_delete(&font);
  return outcome;
}

ReadOutcome read_memory(const std::string &text) {
  return read_with([&](psf_file *font, std::FILE *reports) {
    return psf_text_read_memory(font, text.data(), text.size(), reports);
  });
}

ReadOutcome read_stream(std::FILE *in) {
  return read_with(
      [&](psf_file *font, std::FILE *reports) { return psf_text_read(font, in, reports); });
}

std::optional<ReadOutcome> read_file(const std::string &text) {
  const char *path = fuzz::scratch_file(bytes_of(text));
  std::FILE *in = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (in == nullptr) return std::nullopt;
  ReadOutcome outcome = read_stream(in);
  std::fclose(in);
  return outcome;
}

std::optional<ReadOutcome> read_memory_stream(const std::string &text) {
  if (text.empty()) return std::nullopt;
  std::FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
  if (in == nullptr) return std::nullopt;
  ReadOutcome outcome = read_stream(in);
  std::fclose(in);
  return outcome;
}

std::optional<ReadOutcome> read_pipe(const std::string &text) {
  fuzz::PipeStream pipe(bytes_of(text));
  if (pipe.stream() == nullptr) return std::nullopt;
  return read_stream(pipe.stream());
}

struct Converted {
  std::string message;  // empty on success
  Bytes bytes;
  bool operator==(const Converted &) const = default;
};

Converted convert(std::FILE *in, bool psf1, bool psf2) {
  fuzz::CappedOutput out(output_limit);
  FUZZ_CHECK(out.stream() != nullptr);
  psf_file font;
  const char *message = glyvane_convert(&font, in, out.stream(), psf1, psf2);
  Converted converted{message != nullptr ? message : "", {}};
  const auto written = out.close();
  converted.bytes.assign(written.begin(), written.end());
  return converted;
}

std::optional<Converted> convert_file(const std::string &text, bool psf1, bool psf2) {
  const char *path = fuzz::scratch_file(bytes_of(text));
  std::FILE *in = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (in == nullptr) return std::nullopt;
  Converted converted = convert(in, psf1, psf2);
  std::fclose(in);
  return converted;
}

std::optional<Converted> convert_pipe(const std::string &text, bool psf1, bool psf2) {
  fuzz::PipeStream pipe(bytes_of(text));
  if (pipe.stream() == nullptr) return std::nullopt;
  return convert(pipe.stream(), psf1, psf2);
}

fuzz::FontSnapshot read_back(const Bytes &bytes) {
  psf_file font;
  psf_file_new(&font);
  FUZZ_CHECK(psf_memory_read(&font, bytes.data(), static_cast<std::uint32_t>(bytes.size())) ==
             PSF_E_OK);
  fuzz::check_font(font);
  fuzz::FontSnapshot shot = fuzz::snapshot(font);
  psf_file_delete(&font);
  return shot;
}

// The font as the file keeps it: flag bits beyond the table's and the header
// size are not written.
fuzz::FontSnapshot as_written(fuzz::FontSnapshot font) {
  font.magic = PSF2_MAGIC;
  font.version = 0;
  font.hdrlen = PSF2_HEADER_SIZE;
  font.flags &= PSF_FLAG_UNICODE;
  return font;
}

std::string expanded_text(const fuzz::Input &input) {
  const auto payload = input.payload();
  std::string text(payload.begin(), payload.end());
  if ((input.control() & 0x80) == 0) return text;
  const std::size_t mark = text.find(static_cast<char>(repeat_mark));
  const std::string head = mark == std::string::npos ? "" : text.substr(0, mark);
  const std::string body = mark == std::string::npos ? text : text.substr(mark + 1);
  if (body.empty()) return head;
  std::string result = head;
  while (result.size() < repeated_size)
    result += body;
  return result;
}

void check_paths(const fuzz::Input &input) {
  const std::string text = expanded_text(input);
  const bool psf1 = (input.control() & 0x20) != 0;
  const bool psf2 = (input.control() & 0x40) != 0;
  const ReadOutcome memory = read_memory(text);
  if ((input.control() & 0x10) != 0) return;  // an allocation failed on the first path only
  for (const auto &other : {read_file(text), read_memory_stream(text), read_pipe(text)}) {
    if (!other) continue;
    FUZZ_CHECK(other->message == memory.message);
    FUZZ_CHECK(other->reports == memory.reports);
    FUZZ_CHECK(other->font == memory.font);
  }
  const auto from_file = convert_file(text, psf1, psf2);
  const auto from_pipe = convert_pipe(text, psf1, psf2);
  if (from_file && from_pipe) FUZZ_CHECK(*from_file == *from_pipe);
  if (!from_file) return;
  // A font whose bitmaps run past the output limit cannot be written here.
  if (memory.font && memory.font->bitmaps.size() + 4096 >= output_limit) return;
  if (!psf1 && !psf2) {
    // The converter is the reader and the PSF writer: the reader's message,
    // the reader's font written, or a font without bitmaps refused.
    if (!memory.message.empty()) {
      FUZZ_CHECK(from_file->message == memory.message);
    } else if (from_file->message.empty()) {
      FUZZ_CHECK(read_back(from_file->bytes) == as_written(*memory.font));
    } else {
      FUZZ_CHECK(memory.font->bitmaps.empty());
      FUZZ_CHECK(from_file->message == psf_error_string(PSF_E_EMPTY));
    }
  } else if (from_file->message.empty()) {
    const fuzz::FontSnapshot font = read_back(from_file->bytes);
    FUZZ_CHECK(font.magic == (psf1 && !psf2 ? PSF1_MAGIC : PSF2_MAGIC));
    FUZZ_CHECK(!psf1 || font.width == 8);
  }
}

// ---------------------------------------------------------------------------
// Generated descriptions and the fonts they describe.

class ByteSource {
 public:
  explicit ByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool empty() const { return pos_ >= bytes_.size(); }
  std::uint8_t next() { return empty() ? 0 : bytes_[pos_++]; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Characters that a pixel line may hold besides pixels.
constexpr char ignored[] = {' ', '\t', 'x', '.', 'o', '\r'};

std::string unicode_line(const std::vector<std::uint32_t> &list, ByteSource &in) {
  std::string line = "Unicode: ";
  for (const std::uint32_t value : list) {
    char item[24];
    std::snprintf(item, sizeof item, (in.next() & 1) != 0 ? "[%08x];" : "[%X];", value);
    line += item;
  }
  return line + "\n";
}

// Pixels of one glyph as a "Bitmap" line and pixel lines, broken anywhere.
std::string bitmap_lines(const std::vector<bool> &pixels, ByteSource &in) {
  std::string text = "Bitmap: ";
  std::size_t on_line = 0;
  for (const bool ink : pixels) {
    const std::uint8_t b = in.next();
    if ((b & 0x0F) == 0 && on_line > 0) {
      text += "\n";
      on_line = 0;
    } else if ((b & 0x30) == 0) {
      text += ignored[(b >> 6) % sizeof ignored];
    }
    text += ink ? '#' : '-';
    ++on_line;
  }
  return text + "\n";
}

struct Generated {
  std::string text;
  fuzz::FontSnapshot font;
};

Generated generate(ByteSource &in) {
  const std::uint32_t width = 1 + in.next() % 24;
  const std::uint32_t height = 1 + in.next() % 16;
  const std::uint32_t length = 1 + in.next() % 40;
  const std::uint32_t flags = in.next() % 4;
  const std::uint32_t row = (width + 7) / 8;
  Generated out{"// generated\n%PSF2\n",
                {PSF2_MAGIC,
                 0,
                 PSF2_HEADER_SIZE,
                 flags & PSF_FLAG_UNICODE,
                 length,
                 row * height,
                 height,
                 width,
                 Bytes(std::size_t{length} * row * height),
                 {}}};
  const std::string header[] = {"Version: 0\n", "Flags: " + std::to_string(flags) + "\n",
                                "Width: " + std::to_string(width) + "\n",
                                "Height: " + std::to_string(height) + "\n",
                                "Length: " + std::to_string(length) + "\n"};
  const std::uint8_t order = in.next();
  for (int n = 0; n < 5; ++n)
    out.text += header[(n + order) % 5];
  out.text += "%\n";
  if (flags & PSF_FLAG_UNICODE) out.font.lists.resize(length);

  const std::uint32_t sections = 1 + in.next() % length;
  std::uint32_t next_value = 0x20 + in.next();
  for (std::uint32_t glyph = 0; glyph < sections; ++glyph) {
    std::vector<bool> pixels(std::size_t{width} * height);
    for (std::size_t p = 0; p < pixels.size(); ++p) {
      pixels[p] = (in.next() & 1) != 0;
      if (pixels[p])
        out.font.bitmaps[glyph * row * height + (p / width) * row + (p % width) / 8] |=
            static_cast<std::uint8_t>(0x80 >> (p % width % 8));
    }
    std::vector<std::uint32_t> list;
    if (flags & PSF_FLAG_UNICODE) {
      for (int n = in.next() % 4; n > 0; --n) {
        next_value += 1 + in.next();
        list.push_back(next_value);
      }
      out.font.lists[glyph] = list;
    }
    const bool unicode_first = (in.next() & 1) != 0;
    if (!list.empty() && unicode_first) out.text += unicode_line(list, in);
    out.text += bitmap_lines(pixels, in);
    if (!list.empty() && !unicode_first) out.text += unicode_line(list, in);
    // The last section's bitmap is finished, so it needs no closing line.
    if (glyph + 1 < sections || (in.next() & 1) != 0) out.text += "% glyph\n";
  }
  return out;
}

void check_generated(const fuzz::Input &input) {
  ByteSource in(input.payload().subspan(1));
  const Generated generated = generate(in);
  const auto converted = convert_file(generated.text, false, false);
  input.stop_failing();
  if (!converted) return;
  if ((input.control() & 0x10) != 0 && !converted->message.empty()) return;
  FUZZ_CHECK(converted->message.empty());
  FUZZ_CHECK(read_back(converted->bytes) == generated.font);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  const auto payload = input.payload();
  if (!payload.empty() && payload[0] == generator_mark) {
    check_generated(input);
  } else {
    check_paths(input);
  }
  return 0;
}

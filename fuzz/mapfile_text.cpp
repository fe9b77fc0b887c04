// Fuzz target: the text mapping-file loader, which reads by file name.
// With control bit 7 set, the payload drives a generator of well-formed map
// files (ranges, "idem", "0x" values, U+ and U* lists, in varied spelling:
// letter case, blanks, comments, CR LF) whose lists are known as they are
// written; the loader must give exactly those lists. With it clear, the
// payload is the file: what loads is written back as a map file of one line
// per code and must load again to the same lists.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "mapping_support.h"

namespace {

using fuzz::MappingLists;

// Bytes taken one at a time from the payload; zeros once it runs out.
class ByteSource {
 public:
  explicit ByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool empty() const { return pos_ >= bytes_.size(); }
  std::uint8_t next() { return empty() ? 0 : bytes_[pos_++]; }
  std::uint32_t next32() {
    std::uint32_t value = 0;
    for (int n = 0; n < 4; ++n)
      value = value << 8 | next();
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

std::string hex(std::uint32_t value, bool upper, int zeros) {
  char text[16];
  std::snprintf(text, sizeof text, upper ? "%0*X" : "%0*x", zeros, value);
  return text;
}

// A list value: any code point but the terminator.
std::uint32_t value_from(ByteSource &in) {
  const std::uint32_t value = in.next32() % 0x110000;
  return value == PSF_MAP_END ? 0xFFFD : value;
}

std::string blanks(ByteSource &in) {
  const std::uint8_t b = in.next();
  return std::string(1 + b % 2, (b & 4) != 0 ? '\t' : ' ');
}

// One line of the file; the lists it gives are stored into want.
std::string generate_line(ByteSource &in, MappingLists &want) {
  const std::uint8_t shape = in.next();
  const std::uint32_t first = in.next();
  const std::uint32_t last = (shape & 1) != 0 ? first + in.next() % 64 : first;
  std::string line = "0x" + hex(first, false, shape >> 6);
  if (last != first) line += "-0x" + hex(last, false, 0);
  const bool upper = (shape & 2) != 0;
  std::vector<std::uint32_t> list;
  switch ((shape >> 2) % 4) {
    case 0:
      line += blanks(in) + (upper ? "IDEM" : "idem");
      break;
    case 1: {
      const std::uint32_t value = value_from(in);
      line += blanks(in) + (upper ? "0X" : "0x") + hex(value, upper, 0);
      list = {value};
      break;
    }
    default: {
      const int primaries = in.next() % 4;
      const int secondaries = primaries == 0 ? 0 : in.next() % 4;
      for (int n = 0; n < primaries; ++n) {
        list.push_back(value_from(in));
        line += blanks(in) + (upper ? "U+" : "u+") + hex(list.back(), upper, 0);
      }
      if (secondaries > 0) list.push_back(PSF_MAP_SECONDARY);
      for (int n = 0; n < secondaries; ++n) {
        list.push_back(value_from(in));
        line += blanks(in) + (upper ? "U*" : "u*") + hex(list.back(), upper, 0);
      }
    }
  }
  if ((shape & 0x10) != 0) line += " # note";
  line += (shape & 0x20) != 0 ? "\r\n" : "\n";
  for (std::uint32_t code = first; code <= last && code <= 255; ++code)
    want[code] = (shape >> 2) % 4 == 0 ? std::vector<std::uint32_t>{code} : list;
  return line;
}

void check_generated(const fuzz::Input &input) {
  ByteSource in(input.payload());
  MappingLists want(256);
  std::string text;
  while (!in.empty()) {
    text += generate_line(in, want);
    if (in.next() % 8 == 0) text += "# comment\n\n";
  }
  const char *path =
      fuzz::scratch_file({reinterpret_cast<const std::uint8_t *>(text.data()), text.size()});
  if (path == nullptr) return;
  const psf_mapping *map = psf_load_uni(path, "fuzz");
  if (map == nullptr) {
    FUZZ_CHECK((input.control() & 0x10) != 0);  // only a failed allocation excuses it
    return;
  }
  fuzz::check_mapping(*map, "fuzz");
  FUZZ_CHECK(fuzz::lists_of(*map) == want);
}

// A map file of one line per code with a list: a single value as "0x", else
// U+ values up to the first divider and U* values after it. Empty when a
// line would be too long to be read as one.
std::string write_map(const MappingLists &lists) {
  std::string text;
  for (std::uint32_t code = 0; code < 256; ++code) {
    const auto &list = lists[code];
    if (list.empty()) continue;
    std::string line = "0x" + hex(code, false, 0) + " ";
    if (list.size() == 1) {
      line += "0x" + hex(list[0], false, 0);
    } else {
      bool secondary = false;
      for (const std::uint32_t value : list) {
        if (value == PSF_MAP_SECONDARY && !secondary) {
          secondary = true;
          continue;
        }
        line += (secondary ? "u*" : "u+") + hex(value, false, 0);
      }
    }
    if (line.size() > 98) return {};
    text += line + "\n";
  }
  return text.empty() ? "# nothing mapped\n" : text;
}

void check_written_back(const fuzz::Input &input) {
  const char *path = fuzz::scratch_file(input.payload());
  if (path == nullptr) return;
  const psf_mapping *map = psf_load_uni(path, "fuzz");
  if (map == nullptr) return;
  fuzz::check_mapping(*map, "fuzz");
  const MappingLists first = fuzz::lists_of(*map);
  input.stop_failing();
  const std::string text = write_map(first);
  if (text.empty()) return;
  fuzz::reset_mappings();
  path = fuzz::scratch_file({reinterpret_cast<const std::uint8_t *>(text.data()), text.size()});
  if (path == nullptr) return;
  const psf_mapping *again = psf_load_uni(path, "again");
  FUZZ_CHECK(again != nullptr);
  FUZZ_CHECK(fuzz::lists_of(*again) == first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  if ((input.control() & 0x80) != 0) {
    check_generated(input);
  } else {
    check_written_back(input);
  }
  fuzz::reset_mappings();
  return 0;
}

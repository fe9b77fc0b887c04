// Fuzz target: the multi-file shell's list-file reader. A splitter of a few
// lines here, written from the format alone, gives the names the reader must
// give, in order: lines end at a line feed and keep their first 511
// characters, their text ends at a NUL, pieces are separated by blanks, tabs
// and carriage returns, and a piece that starts with the DOS end-of-file mark
// is skipped. The names, joined with line feeds and read again, are the same
// names.
#include <string>
#include <vector>

#include "cnvlist.h"
#include "cnvshell.h"
#include "fuzz_support.h"

// The shell's file layer names the program in its reports.
const char *cnv_progname = "LISTFILE";

namespace {

using Names = std::vector<std::string>;

Names reference(std::span<const std::uint8_t> bytes) {
  Names names;
  const std::string text(bytes.begin(), bytes.end());
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, std::min<std::size_t>(end - start, 511));
    line = line.substr(0, line.find('\0'));
    start = end + 1;
    std::size_t pos = 0;
    while ((pos = line.find_first_not_of(" \t\r", pos)) != std::string::npos) {
      const std::size_t stop = std::min(line.find_first_of(" \t\r", pos), line.size());
      if (line[pos] != 26) names.push_back(line.substr(pos, stop - pos));
      pos = stop;
    }
  }
  return names;
}

// The names that parse_listfile reads from a file of these bytes; false when
// the reader ended the run.
bool read_names(std::span<const std::uint8_t> bytes, Names &out) {
  const char *path = fuzz::scratch_file(bytes);
  if (path == nullptr) return false;
  shell::NameList names;
  if (!names.init()) return false;
  if (!shell::parse_listfile(path, names)) return false;
  for (int i = 0; i < names.count(); ++i)
    out.emplace_back(names.names()[i]);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  Names names;
  const bool read = read_names(input.payload(), names);
  input.stop_failing();
  if (!read) {
    FUZZ_CHECK((input.control() & 0x10) != 0);  // only a failed allocation ends the run
    return 0;
  }
  FUZZ_CHECK(names == reference(input.payload()));
  std::string joined;
  for (const std::string &name : names)
    joined += name + "\n";
  Names again;
  FUZZ_CHECK(
      read_names({reinterpret_cast<const std::uint8_t *>(joined.data()), joined.size()}, again));
  FUZZ_CHECK(again == names);
  return 0;
}

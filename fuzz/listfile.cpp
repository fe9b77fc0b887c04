// Fuzz target: the multi-file shell's list-file reader. Every name it adds is
// one piece of a line: not empty, without blanks, tabs or line ends, at most
// 511 characters, not starting with the DOS end-of-file mark.
#include <cstring>

#include "cnvlist.h"
#include "cnvshell.h"
#include "fuzz_support.h"

// The shell's file layer names the program in its reports.
const char *cnv_progname = "LISTFILE";

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  const char *path = fuzz::scratch_file(input.payload());
  if (path == nullptr) return 0;
  shell::NameList names;
  if (!names.init()) return 0;
  const bool read = shell::parse_listfile(path, names);
  std::size_t total = 0;
  for (int i = 0; i < names.count(); ++i) {
    const char *name = names.names()[i];
    const std::size_t length = std::strlen(name);
    FUZZ_CHECK(length > 0 && length <= 511);
    FUZZ_CHECK(std::strpbrk(name, " \t\r\n") == nullptr);
    FUZZ_CHECK(name[0] != 26);
    total += length;
  }
  FUZZ_CHECK(!read || total <= input.payload().size());
  return 0;
}

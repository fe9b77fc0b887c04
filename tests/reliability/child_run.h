// Running a built program as a child with limits: extra environment
// variables, a cap on its address space or on the size of the files it
// writes, and a time limit, so that a test can tell a clean failure from a
// crash, a hang or runaway memory.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace reliability {

// Sanitizer builds reserve huge virtual areas, so an address-space cap would
// make every program fail there; checks of bounded memory run elsewhere.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool under_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool under_sanitizer = true;
#else
inline constexpr bool under_sanitizer = false;
#endif
#else
inline constexpr bool under_sanitizer = false;
#endif

struct ChildLimits {
  std::vector<std::pair<std::string, std::string>> env;  // set in the child
  unsigned long address_space = 0;  // bytes; 0 for no cap (always none under a sanitizer)
  unsigned long file_size = 0;      // bytes; 0 for no cap; SIGXFSZ is ignored with a cap
  unsigned seconds = 60;            // killed with SIGALRM after this long
  std::string cwd;                  // folder to run in, when not empty
};

struct ChildResult {
  int status = -1;  // exit status, or -1 when a signal ended the child
  int signal = 0;   // the signal that ended it
  std::string out;
  std::string err;

  // A sanitizer, a signal or a time-out ended the run.
  bool crashed() const;
};

// Runs program with the arguments, feeding input through a pipe on its
// standard input.
ChildResult run_child(const std::string &program, const std::vector<std::string> &args,
                      const std::string &input = "", const ChildLimits &limits = {});

}  // namespace reliability

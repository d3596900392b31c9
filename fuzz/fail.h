#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace wendlow::fuzz {

// Ends the run with a finding: libFuzzer saves the input that led here.
[[noreturn]] inline void failWith(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what.c_str(), detail.c_str());
  std::abort();
}

}  // namespace wendlow::fuzz

#pragma once

// The 31 KB real diagram the small-request benchmarks are measured on:
// WENDLOW_SMALL_DIAGRAM names another file; otherwise it is looked for in
// the shared corpus beside the checkout, or beside the folder of worktrees.
// Needs WENDLOW_SOURCE_DIR defined to the source folder.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace wendlow::bench {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The diagram's text, or empty when it is nowhere to be found.
inline const std::string& smallDiagram() {
  static const std::string text = [] {
    if (const char* path = std::getenv("WENDLOW_SMALL_DIAGRAM")) return readFile(path);
    const std::string source = WENDLOW_SOURCE_DIR;
    for (const char* corpus : {"/../shared/corpus/gliffy/", "/../../shared/corpus/gliffy/"}) {
      std::string found = readFile(source + corpus + "ylpitseleh__Goal-Calendar__Diagram.gliffy");
      if (!found.empty()) return found;
    }
    return std::string();
  }();
  return text;
}

}  // namespace wendlow::bench

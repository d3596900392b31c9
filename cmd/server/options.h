#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cmd/server/limits.h"
#include "wendlow/base/error.h"

namespace wendlow::server {

// What the command line asks of wendlow-server.
struct Options {
  std::string listen = ":8080";
  Limits limits;
  bool help = false;
  bool version = false;
};

// Reads `--name value` and `--name=value` flags. Sizes take an optional K,
// M or G suffix (powers of 1024); times are seconds, fractions allowed.
Result<Options> parseOptions(const std::vector<std::string_view>& args);

// The --help text.
std::string usage();

inline constexpr std::string_view serverVersion = "wendlow-server 1.0.0";

}  // namespace wendlow::server

#pragma once

#include <expected>
#include <string>
#include <utility>

namespace wendlow {

// The error value of every operation that can fail; the library throws nothing.
struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace wendlow

#pragma once

#include <expected>
#include <string>
#include <utility>

namespace wendlow {

// What went wrong, for callers that branch on it; the message says it to a person.
enum class ErrorKind {
  Decoding,  // the input text is not a document that can be read
  Writing,   // the output could not be written
  File,      // a file could not be read
};

// The error value of every operation that can fail; the library throws nothing.
struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Decoding;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::Decoding) {
  return std::unexpected<Error>(Error{std::move(message), kind});
}

}  // namespace wendlow

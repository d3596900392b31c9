#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace wendlow {

// What went wrong, for callers that branch on it; the message says it to a person.
enum class ErrorKind {
  Decoding,     // the input text is not a document that can be read
  NotADiagram,  // the input is JSON, but names no drawing ("stage" or "pages")
  Writing,      // the output could not be written
  File,         // a file could not be read
};

// A place in an input text. Lines and columns count from 1. A line ends at a
// line feed, a carriage return and line feed, or a lone carriage return. A
// column counts characters: each well-formed UTF-8 sequence is one, and so is
// each byte that starts none (a tab is one character too). The offset counts
// bytes from 0.
struct TextPosition {
  size_t line = 1;
  size_t column = 1;
  size_t offset = 0;
};

// The error value of every operation that can fail; the library throws nothing.
struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Decoding;
  // Where the input text is at fault, for errors about an input text; the
  // message ends with the same place in words.
  std::optional<TextPosition> position;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::Decoding) {
  return std::unexpected<Error>(Error{std::move(message), kind, std::nullopt});
}

}  // namespace wendlow

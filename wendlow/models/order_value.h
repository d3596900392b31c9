#pragma once

#include <string>

namespace wendlow {

// The z-order of an object in the form the document gave it: a string's
// content, or a number's text exactly as written ("3.0" stays "3.0").
struct OrderValue {
  std::string text;

  const std::string& String() const { return text; }
};

}  // namespace wendlow

#pragma once

#include <string_view>

#include "wendlow/models/record_text.h"

namespace wendlow {

// The z-order of an object in the form the document gave it: a string's
// content, or a number's text exactly as written ("3.0" stays "3.0").
struct OrderValue {
  RecordText text;

  std::string_view String() const { return text; }
};

}  // namespace wendlow

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "wendlow/converter/object_conversion.h"

namespace wendlow {
namespace {

struct StyleValueCase {
  const char* style;
  const char* key;
  const char* expected;
};

TEST(GetStyleValue, ReadsFirstMatchingKeyWithoutRegardToCase) {
  const StyleValueCase cases[] = {
      {"shape=ext;Direction=south;direction=north;", "direction", "south"},
      {"shape=ext;direction=north", "DIRECTION", "north"},  // last piece needs no ";"
      {"image=data:a=b;", "image", "data:a=b"},             // value keeps later "="
      {"direction= north ;", "direction", " north "},       // value not trimmed
      {"\xE2\x84\xAAind=box;", "kind", "box"},              // KELVIN SIGN folds to k
      {"\xC5\xBFhape=x;shape=y;", "SHAPE", "x"},            // LONG S folds to s: longer in bytes
      {"=x;direction=up;", "direction", "up"},              // an empty name is a name like others
      {";;direction=west;;", "direction", "west"},
      {"group;direction;", "direction", "dflt"},  // bare words never match
      {"group;", "group", "dflt"},
      {" direction=north;", "direction", "dflt"},  // name not trimmed
      {"directions=north;", "direction", "dflt"},
      {"", "direction", "dflt"},
      {"image=data:direction=x;", "direction", "dflt"},  // a name inside a value is no name
      {"fillColor=#FFFFFF;strokeColor=#333333;opacity=100;DIRECTION=up", "direction", "up"},
      {"direction=;direction=x;", "direction", ""},
      {"=x;", "", "x"},
  };
  for (const auto& c : cases) {
    MxCell cell;
    cell.Style = c.style;
    EXPECT_EQ(getStyleValue(&cell, c.key, "dflt"), c.expected) << c.style << " / " << c.key;
  }
}

TEST(GetStyleValue, AbsentCellGivesDefault) {
  EXPECT_EQ(getStyleValue(nullptr, "direction", "east"), "east");
}

}  // namespace
}  // namespace wendlow

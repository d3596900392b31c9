#pragma once

// Fails the fuzz run (abort) when a converted document is not well-formed
// XML made of XML characters only, with the mxfile skeleton in place.

#include <pugixml.hpp>

#include <string>

#include "fuzz/fail.h"
#include "tests/converter/xml_chars.h"

namespace wendlow::fuzz {

inline void checkMxfile(const std::string& xml) {
  if (auto bad = wendlow::testing::firstNonXmlChar(xml))
    failWith("character outside XML at byte", std::to_string(*bad));
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) failWith("mxfile does not parse", parsed.description());
  pugi::xml_node file = doc.child("mxfile");
  if (!file || !file.child("diagram")) failWith("no mxfile/diagram", xml.substr(0, 200));
  for (pugi::xml_node diagram : file.children("diagram")) {
    if (!diagram.child("mxGraphModel").child("root"))
      failWith("diagram without mxGraphModel/root", xml.substr(0, 200));
  }
}

}  // namespace wendlow::fuzz

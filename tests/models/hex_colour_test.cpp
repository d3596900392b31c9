// Colours written as six hex digits without "#" are read with the "#" put in
// front; every other text is kept as written.

#include <gtest/gtest.h>

#include <string>

#include "wendlow/models/diagram_decoder.h"

namespace wendlow {
namespace {

// Where a colour member stands, and how to read it back after decoding.
struct Member {
  const char* name;
  std::string (*document)(const std::string& value);
  // Returns a copy, so the text does not depend on the diagram staying alive.
  std::string (*read)(const Diagram& d);
};

// Builds a document with a single object on the stage, which is why the readers below can take
// Objects[0].
std::string inGraphic(const std::string& graphic) {
  return R"({"stage":{"objects":[{"id":1,"graphic":)" + graphic + "}]}}";
}

// The two lambdas of an entry must address the same member, since a mismatch would test the wrong
// one. They capture nothing, which lets them convert to plain function pointers.
const Member kMembers[] = {
    {"shape strokeColor",
     [](const std::string& v) {
       return inGraphic(R"({"type":"Shape","Shape":{"strokeColor":)" + v + "}}");
     },
     [](const Diagram& d) {
       return std::string(d.stage.Objects[0]->graphic->Shape()->StrokeColor);
     }},
    {"shape fillColor",
     [](const std::string& v) {
       return inGraphic(R"({"type":"Shape","Shape":{"fillColor":)" + v + "}}");
     },
     [](const Diagram& d) { return std::string(d.stage.Objects[0]->graphic->Shape()->FillColor); }},
    {"line strokeColor",
     [](const std::string& v) {
       return inGraphic(R"({"type":"Line","Line":{"strokeColor":)" + v + "}}");
     },
     [](const Diagram& d) {
       return std::string(d.stage.Objects[0]->graphic->Line()->StrokeColor);
     }},
    {"line fillColor",
     [](const std::string& v) {
       return inGraphic(R"({"type":"Line","Line":{"fillColor":)" + v + "}}");
     },
     [](const Diagram& d) { return std::string(d.stage.Objects[0]->graphic->Line()->FillColor); }},
    {"image fillColor",
     [](const std::string& v) {
       return inGraphic(R"({"type":"Image","Image":{"fillColor":)" + v + "}}");
     },
     [](const Diagram& d) { return std::string(d.stage.Objects[0]->graphic->Image()->FillColor); }},
    {"mind-map strokeColor",
     [](const std::string& v) {
       return inGraphic(R"({"type":"Mindmap","Mindmap":{"strokeColor":)" + v + "}}");
     },
     [](const Diagram& d) {
       return std::string(d.stage.Objects[0]->graphic->Mindmap()->StrokeColor);
     }},
    {"popup note fillColor",
     [](const std::string& v) {
       return inGraphic(R"({"type":"PopupNote","PopupNote":{"fillColor":)" + v + "}}");
     },
     [](const Diagram& d) {
       return std::string(d.stage.Objects[0]->graphic->PopupNote()->FillColor);
     }},
    {"stage background",
     [](const std::string& v) { return R"({"stage":{"background":)" + v + "}}"; },
     [](const Diagram& d) { return std::string(d.stage.Background); }},
    {"page scene background",
     [](const std::string& v) {
       return R"({"pages":[{"id":"p","scene":{"background":)" + v + "}}]}";
     },
     [](const Diagram& d) { return std::string(d.Pages[0].scene.Background); }},
};

// The hash is added when the whole decoded text is exactly six hex digits, in either letter case,
// and the digits keep their case. Five or seven digits, the three-digit short form and a text with
// a space at either end stay as they are.
TEST(HexColour, SixHexDigitsGetAHashInEveryColourMember) {
  struct Case {
    const char* json;  // the member's JSON value
    const char* decoded;
  } cases[] = {
      {R"("DA8707")", "#DA8707"},
      {R"("da8707")", "#da8707"},
      {R"("0a0B9f")", "#0a0B9f"},
      {R"("000000")", "#000000"},
      {R"("\u0044A8707")", "#DA8707"},  // the decoded text counts, not the escape
      {R"("#DA8707")", "#DA8707"},
      {R"("none")", "none"},
      {R"("red")", "red"},
      {R"("")", ""},
      {R"("DA870")", "DA870"},
      {R"("DA87070")", "DA87070"},
      {R"("GA8707")", "GA8707"},
      {R"("DA870 ")", "DA870 "},
      {R"(" DA8707")", " DA8707"},
      {R"("FFF")", "FFF"},
  };
  // Every member is tried with every value, 9 times 15 documents, so a colour member that the
  // decoder treats differently shows up by name.
  for (const auto& member : kMembers) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(member.name) + " = " + c.json);
      auto diagram = DecodeDiagram(member.document(c.json));
      // The assertion must come before the dereference below, as a failed decode holds no diagram.
      // It also ends the whole test at the first such document.
      ASSERT_TRUE(diagram) << diagram.error().message;
      EXPECT_EQ(member.read(*diagram), c.decoded);
    }
  }
}

// Other colour-like members are not colours the mend reads.
TEST(HexColour, OtherMembersStayAsWritten) {
  // Each of these values is six hex digits and would gain a hash if its member were treated as a
  // colour, so an unchanged text shows that the member is left alone.
  auto diagram = DecodeDiagram(
      R"({"stage":{"textStyles":{"global":{"color":"DA8707"}},"objects":[{"id":1,"uid":"ABCDEF",)"
      R"("graphic":{"type":"Shape","Shape":{"tid":"ABCDEF","dashStyle":"123456"}}}]}})");
  ASSERT_TRUE(diagram) << diagram.error().message;
  EXPECT_EQ(diagram->stage.textStyles.Global.Color, "DA8707");
  EXPECT_EQ(diagram->stage.Objects[0]->UID, "ABCDEF");
  EXPECT_EQ(diagram->stage.Objects[0]->graphic->Shape()->TID, "ABCDEF");
  EXPECT_EQ(diagram->stage.Objects[0]->graphic->Shape()->DashStyle, "123456");
}

}  // namespace
}  // namespace wendlow

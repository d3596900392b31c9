/*
 * Checks how UML sequence fragments are converted: a keyword chosen by the UID becomes the cell's
 * value, and the first child, which holds the frame, is removed from the object. The cases widen
 * step by step, from the rule alone on an ObjectConversion, through convertGliffyObject on a
 * hand-built fragment, to a whole document read from a fixture.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "object_builders.h"
#include "test_support.h"
#include "wendlow/converter/object_conversion.h"

namespace wendlow::testing {
namespace {

constexpr const char* kLoop = "com.gliffy.shape.uml.uml_v2.sequence.loop_combined_fragment";

// Keeps the order of Children, so a comparison shows which child was removed and also that the
// others kept their places.
std::vector<std::string> childIDs(const GliffyObject& obj) {
  std::vector<std::string> ids;
  for (const auto& child : obj.Children) ids.push_back(child->ID.str());
  return ids;
}

TEST(UMLSequenceFragmentRule, KeywordBecomesTheValueAndTheFrameChildIsDropped) {
  struct Case {
    const char* uid;
    int children;
    const char* value;
    std::vector<std::string> remaining;
  };
  // The UID has to match as a whole: loop_combined_fragment with _v2 appended is left alone, just
  // like a rectangle. With three children, C1 goes and C2 and C3 stay; with one, the list ends up
  // empty.
  const Case cases[] = {
      {"com.gliffy.shape.uml.uml_v2.sequence.interaction_use", 2, "ref", {"C2"}},
      {"com.gliffy.shape.uml.uml_v2.sequence.alt_combined_fragment", 1, "alt", {}},
      {"com.gliffy.shape.uml.uml_v2.sequence.opt_combined_fragment", 3, "opt", {"C2", "C3"}},
      {kLoop, 2, "loop", {"C2"}},
      // A fragment without children has no frame to drop and shows no keyword.
      {kLoop, 0, "", {}},
      {"com.gliffy.shape.uml.uml_v2.sequence.loop_combined_fragment_v2", 2, "", {"C1", "C2"}},
      {"com.gliffy.shape.basic.basic_v1.default.rectangle", 2, "", {"C1", "C2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.uid) + " with " + std::to_string(c.children));
    GliffyDiagramConverter converter("");
    auto fragment = makeObject("F", c.uid);
    for (int i = 1; i <= c.children; ++i) {
      // Appended rather than "C" + ..., which GCC 12 at -O3 misreads as an
      // overlapping copy (-Wrestrict).
      std::string id = "C";
      id += std::to_string(i);
      addChild(*fragment, makeObject(std::move(id)));
    }
    // The rule works on this state directly and not through convertGliffyObject, so an empty style
    // at the end shows that the rule itself adds nothing to it.
    ObjectConversion conv(converter, *fragment, converter.drawioDiagram().NewCell());

    applyUMLSequenceFragmentRule(conv);

    EXPECT_EQ(conv.cell->Value, c.value);
    EXPECT_EQ(childIDs(*fragment), c.remaining);
    EXPECT_EQ(conv.style, "");
  }
}

// A fragment without a graphic of its own is drawn from its first child's
// shape; that child is then dropped while its graphic is still in use.
TEST(UMLSequenceFragmentRule, FragmentDrawnFromItsFirstChild) {
  TranslationTableScope table("");
  GliffyDiagramConverter converter("");
  auto fragment = placed(makeObject("F", kLoop), 10, 10, 200, 150);
  // Only FRAME gets a graphic, so the white fill, black stroke and stroke width of 1 expected in
  // the fragment's style can come from nowhere else.
  addChild(*fragment, placed(makeObject("FRAME"), 0, 0, 200, 150)).graphic =
      shapeGraphic(1, "#FFFFFF", "#000000");
  addChild(*fragment, placed(makeObject("B"), 0, 0, 50, 20));
  addChild(*fragment, placed(makeObject("C"), 0, 20, 50, 20));

  auto cell = convertGliffyObject(converter, *fragment, nullptr);

  EXPECT_TRUE(cell->Vertex);
  EXPECT_EQ(cell->Value, "loop");
  EXPECT_EQ(cell->Style,
            "group;shadow=0;strokeWidth=1;fillColor=#FFFFFF;strokeColor=#000000;opacity=100;"
            "gliffyId=F;");
  // The removal changes the object itself and not just the cell, so code that walks Children
  // afterwards no longer meets FRAME.
  EXPECT_EQ(childIDs(*fragment), (std::vector<std::string>{"B", "C"}));
}

TEST(UMLSequenceFragmentDocument, OnlyTheMembersAfterTheFrameAreImported) {
  TranslationTableScope table(nullptr);
  const std::string root =
      rootOf(convertDocument(readFixture("uml-loop-fragment-drops-frame.gliffy")));

  // Comparing the whole root proves that no cell was written for the frame. B and C still name F
  // as their parent, so losing the frame does not detach them from the fragment.
  EXPECT_EQ(root,
            "<mxCell id=\"0\"></mxCell><mxCell id=\"1\" parent=\"0\"></mxCell>"
            "<mxCell id=\"F\" value=\"loop\" style=\"group;shadow=0;strokeWidth=1;"
            "fillColor=#FFFFFF;strokeColor=#000000;opacity=100;gliffyId=F;\" vertex=\"1\" "
            "parent=\"1\"><mxGeometry as=\"geometry\" width=\"200\" height=\"150\"></mxGeometry>"
            "</mxCell>"
            "<mxCell id=\"B\" style=\"shadow=0;strokeWidth=1;fillColor=#DDDDDD;"
            "strokeColor=#000000;opacity=100;gliffyId=B;\" vertex=\"1\" parent=\"F\">"
            "<mxGeometry as=\"geometry\" x=\"10\" y=\"30\" width=\"50\" height=\"20\">"
            "</mxGeometry></mxCell>"
            "<mxCell id=\"C\" style=\"shadow=0;strokeWidth=1;fillColor=#EEEEEE;"
            "strokeColor=#000000;opacity=100;gliffyId=C;\" vertex=\"1\" parent=\"F\">"
            "<mxGeometry as=\"geometry\" x=\"10\" y=\"60\" width=\"50\" height=\"20\">"
            "</mxGeometry></mxCell>");
}

}  // namespace
}  // namespace wendlow::testing

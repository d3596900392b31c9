/*
 * Checks how the label column of an activity frame is fitted to its text. `fixFrameTextBorder` is
 * first called directly on hand-built frames, where it edits the style string in place. The last
 * test then runs `convertGliffyObject` with a translation table, to show the widened column inside
 * a complete cell style.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "object_builders.h"
#include "test_support.h"
#include "wendlow/converter/object_conversion.h"

namespace wendlow::testing {
namespace {

constexpr const char* kFrame = "com.gliffy.shape.uml.uml_v2.activity.frame";

TEST(FixFrameTextBorder, WidensTheFixedLabelColumnToTheLabel) {
  struct Case {
    const char* style;
    std::optional<double> labelWidth;  // absent: the frame has no text
    const char* expected;
  };
  // The new value is the label's width times 1.1: 100 gives 110 and 50 gives 55. Only the first
  // `labelX=32` is replaced, and a frame with another value or without text keeps its style.
  const Case cases[] = {
      {"shape=umlFrame;labelX=32;labelY=20;", 100, "shape=umlFrame;labelX=110;labelY=20;"},
      {"labelX=32;a=1;labelX=32;", 50, "labelX=55;a=1;labelX=32;"},
      // Only the nine characters are replaced, whatever follows them.
      {"labelX=320;", 100, "labelX=1100;"},
      {"labelX=30;", 100, "labelX=30;"},
      {"labelX=32;", std::nullopt, "labelX=32;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    auto frame = placed(makeObject("A", kFrame), 0, 0, 300, 200);
    if (c.labelWidth) addChild(*frame, labelObject("T", "Frame", *c.labelWidth));
    std::string style = c.style;

    fixFrameTextBorder(*frame, style);

    EXPECT_EQ(style, c.expected);
  }
}

// Each text lookup moves a text below a child by that child's position; the
// border fix looks it up twice.
TEST(FixFrameTextBorder, MovesATextNestedInAChildTwice) {
  auto frame = placed(makeObject("A", kFrame), 0, 0, 300, 200);
  auto& box = addChild(*frame, placed(makeObject("BOX"), 10, 20, 100, 40));
  box.graphic = shapeGraphic(1, "#FFFFFF", "#000000");
  auto& text = addChild(box, placed(labelObject("T", "Frame", 80), 1, 2, 80, 20));
  std::string style = "labelX=32;";

  fixFrameTextBorder(*frame, style);

  // 80 times 1.1 is 88. The text starts at (1, 2) and the box's (10, 20) is added twice, giving
  // (21, 42); a change in the number of lookups would show up here.
  EXPECT_EQ(style, "labelX=88;");
  EXPECT_EQ(text.X, 21);
  EXPECT_EQ(text.Y, 42);
}

TEST(ActivityFrameRule, FrameLabelSitsAtTheTopOfAWiderColumn) {
  TranslationTableScope table(
      "com.gliffy.shape.uml.uml_v2.activity.frame=umlFrame;labelX=32;verticalAlign=middle\n");
  GliffyDiagramConverter converter("");
  auto frame = placed(makeObject("A", kFrame), 0, 0, 300, 200);
  frame->graphic = shapeGraphic(1, "#FFFFFF", "#000000");
  addChild(*frame, placed(labelObject("T", "Frame", 100), 5, 8, 100, 20));

  auto cell = convertGliffyObject(converter, *frame, nullptr);

  // The translation's own verticalAlign stays; only the label's is moved up.
  EXPECT_EQ(cell->Style,
            "shape=umlFrame;labelX=110;verticalAlign=middle;shadow=0;strokeWidth=1;"
            "fillColor=#FFFFFF;strokeColor=#000000;opacity=100;html=1;nl2Br=0;"
            "verticalAlign=top;align=center;spacingLeft=0;spacingRight=0;whiteSpace=wrap;"
            "gliffyId=A;");
  // The label is 100 wide, but its HTML gets 97px. The column in the style above is still computed
  // from the full 100.
  EXPECT_EQ(cell->Value,
            "<div style='width: 97px;height:auto;word-break: break-word;'>Frame</div>");
}

}  // namespace
}  // namespace wendlow::testing

/*
 * Checks how the text child of an object becomes the label of the object's cell: its HTML as the
 * value, its alignment and paddings as style entries. Most tests use LabelRun, which builds an
 * owner with one text child and runs just the label section on it; changes to the child must come
 * before run(). The last two go through the conversion of one object and of a whole document. Each
 * test sets a null translation table in a named scope that lasts through the conversion.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/converter/test_support.h"

namespace wendlow {
namespace {

using testing::convertDocument;
using testing::makeObject;
using testing::rootOf;
using testing::TranslationTableScope;

// Top-aligned, left-aligned label text: paddings 4 (top 10), no wrapping.
std::unique_ptr<GliffyObject> makeLabelText(double x, double y) {
  auto obj = makeObject("txt");
  obj->X = x;
  obj->Y = y;
  obj->Width = 80;
  obj->Height = 20;
  obj->graphic = std::make_unique<Graphic>();
  obj->graphic->Type = "Text";
  auto text = std::make_unique<GliffyText>();
  text->HTML = "Label";
  text->VPosition = "none";
  text->Valign = "top";
  text->HPosition = "none";
  text->Halign = "left";
  text->PaddingLeft = text->PaddingRight = text->PaddingBottom = 4;
  text->PaddingTop = 10;
  obj->graphic->Put(std::move(text));
  return obj;
}

// A 100 x 50 owner with one text child at (5, 8), run through the label section.
struct LabelRun {
  // Leaves `child` as a plain pointer into obj->Children, which owns the text object. The parent
  // link is set by hand.
  explicit LabelRun(std::string uid, const char* type = "Shape")
      : obj(makeObject("o", std::move(uid))) {
    obj->Width = 100;
    obj->Height = 50;
    obj->graphic = std::make_unique<Graphic>();
    obj->graphic->Type = type;
    obj->Children.push_back(makeLabelText(5, 8));
    child = obj->Children.front().get();
    child->Parent = obj.get();
  }
  // The label section takes the text from conv->textObject, so it has to be set before the call.
  void run() {
    conv = std::make_unique<ObjectConversion>(converter, *obj, converter.drawioDiagram().NewCell());
    conv->textObject = child;
    applyLabelSection(*conv);
  }
  // Valid only while the child has a graphic with a text in it; the test that removes either one
  // checks before calling.
  GliffyText& text() { return *child->graphic->Text(); }

  GliffyDiagramConverter converter{""};
  std::unique_ptr<GliffyObject> obj;
  GliffyObject* child = nullptr;
  // Declared last so that it is destroyed first, before the object and converter it was built
  // from.
  std::unique_ptr<ObjectConversion> conv;
};

constexpr const char* kLabelValue =
    "<div style='width: 86px;height:auto;word-break: break-word;'>Label</div>";

TEST(LabelSection, LabelStyleByKindOfOwner) {
  // The left padding of 4 counts as 2 and the top one of 10 as 3. Adding the child's offset (5, 8)
  // gives spacings of 7 and 11, and the node's shift of 10 makes the top 21. The chevron and the
  // activity frame leave the offset out and stay at 2 and 3.
  const struct {
    const char* name;
    const char* uid;
    const char* expected;
  } cases[] = {
      {"offset of the text child", "com.example.box",
       "html=1;nl2Br=0;verticalAlign=top;align=left;spacingLeft=7;spacingRight=2;spacingTop=11;"
       "spacingBottom=4;"},
      {"chevron ignores the offset", "com.gliffy.shape.basic.basic_v1.default.chevron",
       "html=1;nl2Br=0;verticalAlign=top;align=left;spacingLeft=2;spacingRight=2;spacingTop=3;"
       "spacingBottom=4;"},
      // The node's coordinate fix lowers the label by 10 before its style is made.
      {"coordinate fix moves the text", "com.gliffy.shape.uml.uml_v1.default.node",
       "html=1;nl2Br=0;verticalAlign=top;align=left;spacingLeft=7;spacingRight=2;spacingTop=21;"
       "spacingBottom=4;"},
      {"swimlane centres with a forced top shift",
       "com.gliffy.shape.swimlanes.swimlanes_v1.default.vertical_single_lane_pool",
       "html=1;nl2Br=0;verticalAlign=middle;align=left;spacingLeft=7;spacingRight=2;"
       "spacingTop=11;spacingBottom=4;"},
      {"activity frame puts its title at the top", "com.gliffy.shape.uml.uml_v2.activity.frame",
       "html=1;nl2Br=0;verticalAlign=top;align=left;spacingLeft=2;spacingRight=2;spacingTop=3;"
       "spacingBottom=4;"},
  };
  for (const auto& c : cases) {
    TranslationTableScope scope(nullptr);
    LabelRun run(c.uid);
    run.run();
    EXPECT_EQ(run.conv->style, c.expected) << c.name;
    EXPECT_EQ(run.conv->cell->Value, kLabelValue) << c.name;
    // The section writes the reduced padding back into the text object, 4 becoming 2.
    EXPECT_EQ(run.text().PaddingLeft, 2) << c.name;
  }
}

TEST(LabelSection, SwimlaneLabelKeepsItsSettings) {
  TranslationTableScope scope(nullptr);
  LabelRun run("com.gliffy.shape.swimlanes.swimlanes_v1.default.horizontal_single_lane_pool");
  // Starts from a value other than the expected one, so "middle" can only come from the section.
  run.text().Valign = "bottom";
  run.run();
  EXPECT_EQ(run.text().Valign, "middle");
  EXPECT_TRUE(run.text().forceTopPaddingShift);
}

TEST(LabelSection, GivesOnlyTheHtmlPieceWhenNothingLabels) {
  const struct {
    const char* name;
    const char* type;
    void (*setup)(GliffyObject& child);
  } cases[] = {
      {"line owner", "Line", [](GliffyObject&) {}},
      // A text reached through a child's graphic has no graphic of its own.
      {"text object without graphic", "Shape", [](GliffyObject& c) { c.graphic.reset(); }},
      {"graphic without text", "Shape",
       [](GliffyObject& c) { c.graphic->slot<GliffyText>().reset(); }},
  };
  for (const auto& c : cases) {
    TranslationTableScope scope(nullptr);
    LabelRun run("com.example.box", c.type);
    c.setup(*run.child);
    run.run();
    EXPECT_EQ(run.conv->style, "html=1;nl2Br=0;") << c.name;
    EXPECT_EQ(run.conv->cell->Value, "") << c.name;
    // Only the line owner's child still has its text here; its padding must remain 4.
    if (run.child->graphic && run.child->graphic->Text()) {
      EXPECT_EQ(run.text().PaddingLeft, 4) << c.name;  // never styled
    }
  }
}

TEST(LabelSection, LineWithATextChildHasNoValue) {
  TranslationTableScope scope(nullptr);
  GliffyDiagramConverter converter("");
  LabelRun owner("", "Line");
  // LabelRun only builds the object here and run() is never called, so convertGliffyObject has to
  // deal with the text child itself.
  owner.obj->graphic->Put(std::make_unique<GliffyLine>());
  auto cell = convertGliffyObject(converter, *owner.obj, nullptr);
  EXPECT_TRUE(cell->Edge);
  EXPECT_EQ(cell->Value, "");
  EXPECT_TRUE(cell->Style.ends_with(";html=1;nl2Br=0;gliffyId=o;")) << cell->Style;
}

// The whole road of a 1 MiB label: decoding with its HTML rewrite, the label
// and the escaped attribute.
TEST(LabelSection, MebibyteLabelThroughTheWholeConversion) {
  TranslationTableScope scope(nullptr);
  // The quotes carry backslashes because the piece is pasted into a JSON string. Each paragraph
  // should come out as a div with an align attribute, and each span with a line-height added.
  const std::string piece = R"(<p style=\"text-align:center;\"><span style=\"color: red;\">)"
                            R"(<span style=\"font-size: 12px;\">x</span></span></p>)";
  const std::string written =
      "&lt;div align=&#34;center&#34;&gt;&lt;span style=&#34;color: red; line-height: 0;&#34;&gt;"
      "&lt;span style=&#34;font-size: 12px; line-height: normal;&#34;&gt;x&lt;/span&gt;"
      "&lt;/span&gt;&lt;/div&gt;";
  std::string html;
  std::string expected =
      "value=\"&lt;div style=&#39;width: 97px;height:auto;word-break: break-word;&#39;&gt;";
  // Input and expectation grow together, one rewritten piece for each written one. A piece has 112
  // characters, so the loop stops after 9363 of them, at 1048656.
  while (html.size() < (1u << 20)) {
    html += piece;
    expected += written;
  }
  // The pair html=1;nl2Br=0; is expected twice, the second time directly before the label's own
  // entries. Side paddings of 2 come out as 0.
  expected +=
      "&lt;/div&gt;\" style=\"text;html=1;nl2Br=0;html=1;nl2Br=0;verticalAlign=middle;"
      "align=center;spacingLeft=0;spacingRight=0;whiteSpace=wrap;gliffyId=big;\"";
  const std::string json =
      R"({"stage":{"objects":[{"id":"big","x":0,"y":0,"width":100,"height":40,"graphic":)"
      R"({"type":"Text","Text":{"valign":"middle","vposition":"none","hposition":"none",)"
      R"("overflow":"none","paddingLeft":2,"paddingRight":2,"html":")" +
      html + R"("}}}]}})";
  const std::string root = rootOf(convertDocument(json));
  // A failure prints only the first 300 characters, as the whole text is over a mebibyte.
  EXPECT_NE(root.find(expected), std::string::npos) << root.substr(0, 300);
}

}  // namespace
}  // namespace wendlow

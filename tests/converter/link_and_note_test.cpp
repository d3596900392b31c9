/*
 * Checks how link and popup-note children end up in the user object of their parent's cell. The
 * first test covers the URL parser alone, the next two convert a single shape with such children,
 * and the last converts a whole document and compares the XML. A link brings both the link text
 * and the label into the user object, while a note brings only the tooltip. The small builders
 * make the children, and the tests hang them on the shape before it is converted.
 */
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "object_builders.h"
#include "test_support.h"
#include "wendlow/converter/object_conversion.h"

namespace wendlow::testing {
namespace {

constexpr const char* kRectangle = "com.gliffy.shape.basic.basic_v1.default.rectangle";

TEST(ExtractLightboxData, ReadsPageIdAndNameFromTheLink) {
  struct Case {
    const char* link;
    std::optional<int64_t> key;  // absent: no result
    const char* value;
  };
  // The key is a signed 64-bit number, so INT64_MAX still parses and one more gives no result.
  // Letters after the digits also give no result instead of being cut off, both parts must be
  // there, their names are case-sensitive, and the first of two pageId values counts.
  const Case cases[] = {
      {"https://example.gliffy.net/display?pageId=123&name=Sales", 123, "Sales"},
      {"name=Sales&pageId=-5", -5, "Sales"},
      {"pageId=+7&name=Sales", 7, "Sales"},
      {"pageId=9223372036854775807&name=x", INT64_MAX, "x"},
      // The name may end a longer key and is taken as written, escapes included.
      {"filename=Report&pageId=7", 7, "Report"},
      {"pageId=1&name=a%20b#top", 1, "a%20b#top"},
      {"pageId=5&pageId=6&name=n", 5, "n"},
      {"pageId=12a&name=Sales", std::nullopt, ""},
      {"pageId=9223372036854775808&name=x", std::nullopt, ""},
      {"pageId=123", std::nullopt, ""},
      {"pageId=&name=x", std::nullopt, ""},
      {"PageId=1&name=x", std::nullopt, ""},
      {"pageId=1&Name=x", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    auto info = extractLightboxDataFromGliffyUrl(c.link);
    // Stops the case on a mismatch, so that c.key holds a value whenever it is dereferenced below.
    ASSERT_EQ(info.has_value(), c.key.has_value());
    // The empty value in the rows without a key only fills the column and is not compared.
    if (!info) continue;
    EXPECT_EQ(info->Key, *c.key);
    EXPECT_EQ(info->Value, c.value);
  }
}

std::unique_ptr<GliffyObject> linkChild(std::string href) {
  auto child = makeObject("");
  child->graphic = std::make_unique<Graphic>();
  child->graphic->Type = "Link";
  // The payload has to be put in first, since the next line writes through the pointer that Link()
  // returns.
  child->graphic->Put(std::make_unique<GliffyLink>());
  child->graphic->Link()->Href = std::move(href);
  return child;
}

std::unique_ptr<GliffyObject> popupChild(const char* text) {
  auto child = makeObject("");
  child->graphic = std::make_unique<Graphic>();
  child->graphic->Type = "PopupNote";
  // Null leaves the graphic with the type PopupNote and no payload, which differs from a note
  // whose text is empty.
  if (text != nullptr) {
    child->graphic->Put(std::make_unique<GliffyPopupNote>());
    child->graphic->PopupNote()->Text = text;
  }
  return child;
}

std::unique_ptr<GliffyObject> makeShape() {
  // The cell under test: a plain rectangle, 100 wide like the label that the tests add to it.
  auto shape = placed(makeObject("A", kRectangle), 10, 10, 100, 50);
  shape->graphic = shapeGraphic(1, "#FFFFFF", "#000000");
  return shape;
}

TEST(LinkAndNoteSection, LinkedShapeCarriesLinkAndLabel) {
  struct Case {
    const char* href;
    const char* link;
  };
  // In the first row the link is rewritten to the lightbox address with the page id and the name
  // plus .drawio. In the second, 12a is no number, so the URL passes through unchanged.
  const Case cases[] = {
      {"https://example.gliffy.net/display?pageId=123&name=Sales",
       "/plugins/drawio/lightbox.action?ceoId=123&diagramName=Sales.drawio"},
      {"https://example.com/a?pageId=12a&name=Sales",
       "https://example.com/a?pageId=12a&name=Sales"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    TranslationTableScope table("");
    GliffyDiagramConverter converter("");
    auto shape = makeShape();
    addChild(*shape, linkChild(c.href));
    addChild(*shape, labelObject("T", "Go", 100));
    addChild(*shape, popupChild("Note"));

    auto cell = convertGliffyObject(converter, *shape, nullptr);

    ASSERT_NE(cell->userObject, nullptr);
    EXPECT_EQ(cell->userObject->Link, c.link);
    // The label object is 100 wide and its text block 3 less, hence 97px.
    EXPECT_EQ(cell->userObject->Label,
              "<div style='width: 97px;height:auto;word-break: break-word;'>Go</div>");
    // The label stands in both places: on the user object and as the cell's own value.
    EXPECT_EQ(cell->userObject->Label, cell->Value);
    EXPECT_EQ(cell->userObject->Tooltip, "Note");
  }
}

// Without a link the user object carries only the note: no label, no link.
TEST(LinkAndNoteSection, PopupNoteWithoutLink) {
  struct Case {
    const char* name;
    const char* firstNote;  // null: a note child without its payload
    bool userObject;
    const char* tooltip;
  };
  // In the last row no note child is added, so its first note is not used and no user object may
  // appear.
  const Case cases[] = {
      {"note", "Hello", true, "Hello"},
      {"note without payload", nullptr, true, ""},
      {"no note", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TranslationTableScope table("");
    GliffyDiagramConverter converter("");
    auto shape = makeShape();
    addChild(*shape, labelObject("T", "Go", 100));
    if (c.userObject) {
      addChild(*shape, popupChild(c.firstNote));
      // The first note wins even when it has no payload: the tooltip is then empty and not Second.
      addChild(*shape, popupChild("Second"));
    }

    auto cell = convertGliffyObject(converter, *shape, nullptr);

    ASSERT_EQ(cell->userObject != nullptr, c.userObject);
    // Without a user object there is nothing more to compare, and the checks below would
    // dereference null.
    if (!c.userObject) continue;
    EXPECT_EQ(cell->userObject->Tooltip, c.tooltip);
    EXPECT_EQ(cell->userObject->Link, "");
    EXPECT_EQ(cell->userObject->Label, "");
    EXPECT_NE(cell->Value, "") << "the label itself is still the cell's value";
  }
}

TEST(LinkAndNoteDocument, UserObjectsWrapTheLinkedAndAnnotatedCells) {
  TranslationTableScope table(nullptr);
  const std::string root =
      rootOf(convertDocument(readFixture("link-and-note-user-objects.gliffy")));

  // The label's HTML as it stands inside an attribute: angle brackets and single quotes are
  // escaped once.
  const std::string label =
      "&lt;div style=&#39;width: 97px;height:auto;word-break: break-word;&#39;&gt;Go&lt;/div&gt;";
  // The user object wraps the cell, while id, style, parent and geometry stay on the inner mxCell.
  // A has a label and a link but no tooltip, P only a tooltip. Coordinates that are 0 are left
  // out, so A's geometry has neither x nor y.
  EXPECT_EQ(
      root,
      "<mxCell id=\"0\"></mxCell><mxCell id=\"1\" parent=\"0\"></mxCell>"
      "<UserObject label=\"" +
          label +
          "\" link=\"/plugins/drawio/lightbox.action?ceoId=123&amp;diagramName=Sales.drawio\">"
          "<mxCell id=\"A\" value=\"" +
          label +
          "\" style=\"shadow=0;strokeWidth=1;fillColor=#FFFFFF;strokeColor=#000000;"
          "opacity=100;html=1;nl2Br=0;verticalAlign=middle;align=center;spacingLeft=0;"
          "spacingRight=0;whiteSpace=wrap;gliffyId=A;\" vertex=\"1\" parent=\"1\">"
          "<mxGeometry as=\"geometry\" width=\"100\" height=\"50\"></mxGeometry>"
          "</mxCell></UserObject>"
          "<UserObject tooltip=\"Hello &amp; bye\"><mxCell id=\"P\" style=\"shadow=0;"
          "strokeWidth=1;fillColor=#FFFFFF;strokeColor=#000000;opacity=100;gliffyId=P;\" "
          "vertex=\"1\" parent=\"1\"><mxGeometry as=\"geometry\" x=\"200\" "
          "width=\"100\" height=\"50\"></mxGeometry></mxCell></UserObject>");
}

}  // namespace
}  // namespace wendlow::testing

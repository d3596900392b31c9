/*
 * Feeds JSON text to DecodeDiagram and checks either the records it builds or the exact error it
 * reports. Small helpers wrap one object's members into a whole document and hand back the decoded
 * object, so that most tables list just the members under test. The tests cover which documents
 * count as diagrams, which kind of value each member takes, how repeated and null members combine,
 * how errors are located, and the nesting limit. Some expectations reflect rewriting done during
 * decoding, such as alignment taken from a text's HTML and groups grown over their children, and
 * not plain copies of the input.
 */
#include "wendlow/models/diagram_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <thread>

namespace wendlow {
namespace {

// Decodes on a fresh thread with the default stack (8 MiB here), far less
// than a server connection thread is given; the diagram is also destroyed
// there.
template <class Check>
void onThread(const std::string& json, Check check) {
  // The result is a local of the thread function, which is what makes its destructor run on the
  // same small stack. The json and check arguments are captured by reference; that holds because
  // the join comes before this function returns. An ASSERT inside check leaves just the check, not
  // the calling test.
  std::thread worker([&] {
    auto diagram = DecodeDiagram(json);
    check(diagram);
  });
  worker.join();
}

// Success gives an empty string, so comparing the result with a non-empty message also fails when
// a document is accepted by mistake.
std::string errorOf(std::string_view json) {
  auto d = DecodeDiagram(json);
  return d ? "" : d.error().message;
}

// A document with one top-level object given by its members.
std::string withObject(const std::string& members) {
  // The members are pasted in as raw JSON text without any check, so a caller can pass malformed
  // or repeated members on purpose.
  return R"({"stage":{"objects":[{)" + members + "}]}}";
}

// Decodes a one-object document; the test fails when decoding does.
const GliffyObject& decodeObject(Result<Diagram>& holder, const std::string& members) {
  // The returned reference points into holder. The next call with the same holder replaces the
  // diagram and leaves earlier references dangling, so a caller must finish with one object before
  // decoding another. On failure the static empty object is returned instead, which keeps the
  // reference valid while the failure is recorded.
  holder = DecodeDiagram(withObject(members));
  static const GliffyObject empty;
  if (!holder) {
    ADD_FAILURE() << members << ": " << holder.error().message;
    return empty;
  }
  if (holder->stage.Objects.size() != 1) {
    ADD_FAILURE() << members << ": " << holder->stage.Objects.size() << " objects";
    return empty;
  }
  return *holder->stage.Objects[0];
}

TEST(DiagramDecoder, TopLevel) {
  // Blanks around the value are accepted, but a second value, stray text, a leading byte-order
  // mark or a missing closing brace makes the document fail. A stage without objects is still a
  // diagram.
  struct Case {
    std::string json;
    bool ok;
  } cases[] = {
      {R"({"stage":{"objects":[]}})", true},
      {R"({"stage":{}})", true},
      {R"({"pages":[]})", true},
      {" \n {\"stage\":{}} \t", true},
      {"[]", false},
      {"5", false},
      {"\"s\"", false},
      {"true", false},
      {"", false},
      {R"({"stage":{}} x)", false},
      {R"({"stage":{}}{})", false},
      {"\xEF\xBB\xBF{\"stage\":{}}", false},
      {"nul", false},
      {"{\"stage\":{}", false},
  };
  // The accepted rows hold no objects, layers or pages, so one set of emptiness checks fits them
  // all.
  for (const auto& c : cases) {
    auto d = DecodeDiagram(c.json);
    EXPECT_EQ(d.has_value(), c.ok) << c.json << (d ? "" : ": " + d.error().message);
    if (d) {
      EXPECT_TRUE(d->stage.Objects.empty());
      EXPECT_TRUE(d->stage.Layers.empty());
      EXPECT_TRUE(d->Pages.empty());
    }
  }
  EXPECT_EQ(errorOf("[]"), "expected an object, found an array (line 1, column 1, offset 0)");
}

// JSON that names no drawing is some other document: converting it would
// give an empty diagram and report success.
TEST(DiagramDecoder, JsonWithoutStageOrPagesIsNotADiagram) {
  // Well-formed JSON from another kind of program, used to show that correct syntax alone is not
  // enough.
  const std::string packageJson = R"({
  "name": "left-pad",
  "version": "1.3.0",
  "main": "index.js",
  "scripts": {"test": "node test.js"},
  "dependencies": {}
})";
  // It takes one non-null "stage" or "pages" to make a diagram. With {"stage":null,"stage":{}} the
  // second occurrence counts, and with {"pages":[],"pages":null} the later null does not undo the
  // first. Names that are merely similar, such as "stages", do not count.
  struct Case {
    std::string json;
    bool diagram;
  } cases[] = {
      {packageJson, false},
      {"{}", false},
      {"null", false},
      {" \n null \t", false},
      {R"({"title":"T","defaultPage":"p","metadata":{"title":"M"}})", false},
      // A member counts when one of its occurrences holds a value.
      {R"({"stage":null,"pages":null})", false},
      {R"({"stage":null,"stage":{}})", true},
      {R"({"pages":[],"pages":null})", true},
      // Member names match like every other: exactly, else without case.
      {R"({"STAGE":{}})", true},
      {R"({"Pages":[{"id":"a"}]})", true},
      {R"({"stages":{},"page":[]})", false},
  };
  for (const auto& c : cases) {
    auto d = DecodeDiagram(c.json);
    EXPECT_EQ(d.has_value(), c.diagram) << c.json << (d ? "" : ": " + d.error().message);
    // The fault lies in what the document lacks and so has no place in the text: the error carries
    // its own kind and no position. The rows wrongly accepted are already reported by the check
    // above.
    if (!d && !c.diagram) {
      EXPECT_EQ(d.error().message, R"(not a Gliffy diagram: it has neither "stage" nor "pages")");
      EXPECT_EQ(d.error().kind, ErrorKind::NotADiagram);
      EXPECT_FALSE(d.error().position);
    }
  }
  // A syntax or type fault is reported before the missing drawing.
  EXPECT_EQ(errorOf(R"({"title":5})"),
            "title: expected a string, found a number (line 1, column 10, offset 9)");
  // The x is the fourth character, hence column 4 and offset 3: columns count from one, offsets
  // from zero. The text after the value is reported although the empty object alone would be
  // refused as well.
  EXPECT_EQ(errorOf("{} x"),
            "invalid character 'x' after top-level value (line 1, column 4, offset 3)");
}

// Every member of every record, each with a distinct value, lands where the
// record declares it.
TEST(DiagramDecoder, EveryMemberLandsInItsField) {
  // The graphic holds all eight kinds at once while its type says "Line": each kind is stored by
  // its key, whatever the type. The values are chosen so that the decoding hooks leave them alone:
  // the HTML has no alignment to take out, and the children have no position or size, so their
  // parent keeps x 1.5 and width 30.
  const std::string json = R"({
    "contentType": "application/gliffy+json", "version": "1.3", "title": "T", "defaultPage": "p2",
    "metadata": {"title": "M"},
    "embeddedResources": {"resources": [{"id": 7, "mimeType": "image/svg+xml", "data": "<svg/>"}]},
    "pages": [{"id": "p2", "title": "Second", "index": 3,
               "scene": {"background": "#EEE", "objects": [{"id": "s1"}], "layers": [{"guid": "g"}]}}],
    "stage": {
      "background": "#FFF", "width": 800.5, "height": 600, "autoFit": true, "gridOn": true,
      "drawingGuidesOn": true,
      "textStyles": {"global": {"size": "12px", "color": "#111"}},
      "layers": [{"guid": "L1", "order": 2, "name": "Layer", "active": true, "locked": true,
                  "visible": true, "nodeIndex": 9}],
      "objects": [{
        "x": 1.5, "y": -2, "id": "o1", "width": 30, "height": 40, "rotation": 90,
        "uid": "com.gliffy.shape.basic.basic_v1.default.line", "tid": "T1", "order": 4,
        "lockshape": true, "layerId": "L1",
        "constraints": {
          "constraints": [{"type": "c0"}],
          "startConstraint": {"type": "StartPositionConstraint",
                              "StartPositionConstraint": {"nodeId": "a", "px": 0.25, "py": 0.75}},
          "endConstraint": {"type": "EndPositionConstraint",
                            "EndPositionConstraint": {"nodeId": "b", "px": 1, "py": 0.5}}},
        "graphic": {
          "type": "Line",
          "Line": {"strokeWidth": 2.5, "strokeColor": "#222", "fillColor": "none", "dashStyle": "4,4",
                   "startArrow": 1, "endArrow": 2, "interpolationType": "linear",
                   "cornerRadius": 10, "controlPath": [[0, 1], [2.5, 3, 4]]},
          "Shape": {"strokeWidth": 1, "strokeColor": "#333", "fillColor": "#444", "dashStyle": "d",
                    "tid": "st", "gradient": true, "dropShadow": true, "state": 5, "shadowX": 6,
                    "shadowY": 7, "opacity": 0.8},
          "Image": {"tid": "it", "opacity": 0.5, "url": "data:image/png;base64,AA"},
          "Svg": {"strokeColor": "#555", "embeddedResourceId": 7},
          "Mindmap": {"fillColor": "#666", "gradient": true},
          "PopupNote": {"tid": "pt", "text": "note"},
          "Link": {"href": "http://x", "renderIcon": true},
          "Text": {"html": "<b>hi</b>", "valign": "top", "vposition": "above", "hposition": "left",
                   "paddingLeft": 1, "paddingRight": 2, "paddingBottom": 3, "paddingTop": 4,
                   "lineTValue": 0.25, "linePerpValue": -8, "cardinalityType": "begin",
                   "overflow": "none"}},
        "children": [{"id": "c1"}, {"id": "c2"}]}]}})";
  auto d = DecodeDiagram(json);
  // Stops here on failure, because the checks below dereference the result. The later ASSERT lines
  // guard list entries and pointers in the same way.
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(d->ContentType, "application/gliffy+json");
  EXPECT_EQ(d->Version, "1.3");
  EXPECT_EQ(d->Title, "T");
  EXPECT_EQ(d->DefaultPage, "p2");
  EXPECT_EQ(d->metadata.Title, "M");
  ASSERT_EQ(d->embeddedResources.Resources.size(), 1u);
  EXPECT_EQ(d->embeddedResources.Resources[0].ID, 7);
  EXPECT_EQ(d->embeddedResources.Resources[0].MimeType, "image/svg+xml");
  EXPECT_EQ(d->embeddedResources.Resources[0].Data, "<svg/>");

  ASSERT_EQ(d->Pages.size(), 1u);
  const GliffyPage& page = d->Pages[0];
  EXPECT_EQ(page.ID, "p2");
  EXPECT_EQ(page.Title, "Second");
  EXPECT_EQ(page.Index, 3);
  EXPECT_EQ(page.scene.Background, "#EEE");
  ASSERT_EQ(page.scene.Objects.size(), 1u);
  EXPECT_EQ(page.scene.Objects[0]->ID, "s1");
  ASSERT_EQ(page.scene.Layers.size(), 1u);
  EXPECT_EQ(page.scene.Layers[0]->GUID, "g");

  const Stage& s = d->stage;
  EXPECT_EQ(s.Background, "#FFF");
  EXPECT_EQ(s.Width, 800.5);
  EXPECT_EQ(s.Height, 600);
  EXPECT_TRUE(s.AutoFit);
  EXPECT_TRUE(s.GridOn);
  EXPECT_TRUE(s.DrawingGuidesOn);
  EXPECT_EQ(s.textStyles.Global.Size, "12px");
  EXPECT_EQ(s.textStyles.Global.Color, "#111");
  ASSERT_EQ(s.Layers.size(), 1u);
  const GliffyLayer& layer = *s.Layers[0];
  EXPECT_EQ(layer.GUID, "L1");
  EXPECT_EQ(layer.Order, 2);
  EXPECT_EQ(layer.Name, "Layer");
  EXPECT_TRUE(layer.Active);
  EXPECT_TRUE(layer.Locked);
  EXPECT_TRUE(layer.Visible);
  EXPECT_EQ(layer.NodeIndex, 9);

  ASSERT_EQ(s.Objects.size(), 1u);
  const GliffyObject& o = *s.Objects[0];
  EXPECT_EQ(o.X, 1.5);
  EXPECT_EQ(o.Y, -2);
  EXPECT_EQ(o.ID, "o1");
  EXPECT_EQ(o.Width, 30);
  EXPECT_EQ(o.Height, 40);
  EXPECT_EQ(o.Rotation, 90);
  EXPECT_EQ(o.UID, "com.gliffy.shape.basic.basic_v1.default.line");
  EXPECT_EQ(o.TID, "T1");
  // The order is kept as text and not as a number, so it is compared with "4".
  EXPECT_EQ(o.Order.String(), "4");
  EXPECT_TRUE(o.LockShape);
  EXPECT_EQ(o.LayerID, "L1");
  // These two links are not filled from the document; they stay null after decoding, even for an
  // object that has children.
  EXPECT_EQ(o.MxObject, nullptr);
  EXPECT_EQ(o.Parent, nullptr);
  ASSERT_EQ(o.Children.size(), 2u);
  EXPECT_EQ(o.Children[0]->ID, "c1");
  EXPECT_EQ(o.Children[1]->ID, "c2");

  ASSERT_NE(o.constraints, nullptr);
  const Constraints& c = *o.constraints;
  ASSERT_EQ(c.List.size(), 1u);
  EXPECT_EQ(c.List[0]->Type, "c0");
  ASSERT_NE(c.StartConstraint, nullptr);
  EXPECT_EQ(c.StartConstraint->Type, "StartPositionConstraint");
  ASSERT_NE(c.StartConstraint->StartPositionConstraint, nullptr);
  // A constraint record has a slot for each of the two position kinds, and a slot stays null
  // unless its own key occurs.
  EXPECT_EQ(c.StartConstraint->EndPositionConstraint, nullptr);
  EXPECT_EQ(c.StartConstraint->StartPositionConstraint->NodeID, "a");
  EXPECT_EQ(c.StartConstraint->StartPositionConstraint->PX, 0.25);
  EXPECT_EQ(c.StartConstraint->StartPositionConstraint->PY, 0.75);
  ASSERT_NE(c.EndConstraint, nullptr);
  ASSERT_NE(c.EndConstraint->EndPositionConstraint, nullptr);
  EXPECT_EQ(c.EndConstraint->EndPositionConstraint->NodeID, "b");
  EXPECT_EQ(c.EndConstraint->EndPositionConstraint->PX, 1);
  EXPECT_EQ(c.EndConstraint->EndPositionConstraint->PY, 0.5);

  ASSERT_NE(o.graphic, nullptr);
  const Graphic& g = *o.graphic;
  EXPECT_EQ(g.Type, "Line");
  ASSERT_NE(g.Line(), nullptr);
  EXPECT_EQ(g.Line()->StrokeWidth, 2.5);
  EXPECT_EQ(g.Line()->StrokeColor, "#222");
  EXPECT_EQ(g.Line()->FillColor, "none");
  EXPECT_EQ(g.Line()->DashStyle, "4,4");
  EXPECT_EQ(g.Line()->StartArrow, 1);
  EXPECT_EQ(g.Line()->EndArrow, 2);
  EXPECT_EQ(g.Line()->Interpolation, "linear");
  EXPECT_EQ(g.Line()->CornerRadius, 10);
  // A control point may have any number of coordinates; the second one here keeps its third value.
  EXPECT_EQ(g.Line()->ControlPath, (std::vector<std::vector<double>>{{0, 1}, {2.5, 3, 4}}));

  ASSERT_NE(g.Shape(), nullptr);
  EXPECT_EQ(g.Shape()->StrokeWidth, 1);
  EXPECT_EQ(g.Shape()->StrokeColor, "#333");
  EXPECT_EQ(g.Shape()->FillColor, "#444");
  EXPECT_EQ(g.Shape()->DashStyle, "d");
  EXPECT_EQ(g.Shape()->TID, "st");
  EXPECT_TRUE(g.Shape()->Gradient);
  EXPECT_TRUE(g.Shape()->DropShadow);
  EXPECT_EQ(g.Shape()->State, 5);
  EXPECT_EQ(g.Shape()->ShadowX, 6);
  EXPECT_EQ(g.Shape()->ShadowY, 7);
  EXPECT_EQ(g.Shape()->Opacity, 0.8);

  ASSERT_NE(g.Image(), nullptr);
  EXPECT_EQ(g.Image()->TID, "it");
  EXPECT_EQ(g.Image()->Opacity, 0.5);
  EXPECT_EQ(g.Image()->URL, "data:image/png;base64,AA");
  ASSERT_NE(g.Svg(), nullptr);
  EXPECT_EQ(g.Svg()->StrokeColor, "#555");
  EXPECT_EQ(g.Svg()->EmbeddedResourceID, 7);
  ASSERT_NE(g.Mindmap(), nullptr);
  EXPECT_EQ(g.Mindmap()->FillColor, "#666");
  EXPECT_TRUE(g.Mindmap()->Gradient);
  ASSERT_NE(g.PopupNote(), nullptr);
  EXPECT_EQ(g.PopupNote()->TID, "pt");
  EXPECT_EQ(g.PopupNote()->Text, "note");
  ASSERT_NE(g.Link(), nullptr);
  EXPECT_EQ(g.Link()->Href, "http://x");
  EXPECT_TRUE(g.Link()->RenderIcon);

  ASSERT_NE(g.Text(), nullptr);
  const GliffyText& t = *g.Text();
  EXPECT_EQ(t.HTML, "<b>hi</b>");
  EXPECT_EQ(t.Valign, "top");
  EXPECT_EQ(t.VPosition, "above");
  EXPECT_EQ(t.HPosition, "left");
  EXPECT_EQ(t.PaddingLeft, 1);
  EXPECT_EQ(t.PaddingRight, 2);
  EXPECT_EQ(t.PaddingBottom, 3);
  EXPECT_EQ(t.PaddingTop, 4);
  EXPECT_EQ(t.LineTValue, 0.25);
  EXPECT_EQ(t.LinePerpValue, -8);
  EXPECT_EQ(t.CardinalityType, "begin");
  EXPECT_EQ(t.Overflow, "none");
  EXPECT_FALSE(t.forceTopPaddingShift);
}

TEST(DiagramDecoder, DefaultsOfAbsentMembers) {
  Result<Diagram> holder;
  // The three empty objects matter: a kind that is present but empty still gets a record, so its
  // members can be checked for their defaults, whereas the absent "Shape" gives a null pointer.
  // Optional members that do not occur are empty, which differs from holding zero.
  const GliffyObject& o = decodeObject(holder, R"("graphic":{"Text":{},"Line":{},"Svg":{}})");
  EXPECT_EQ(o.Order.String(), "");
  EXPECT_FALSE(o.LayerID);
  EXPECT_EQ(o.constraints, nullptr);
  ASSERT_NE(o.graphic, nullptr);
  EXPECT_EQ(o.graphic->Type, "");
  EXPECT_EQ(o.graphic->Shape(), nullptr);
  EXPECT_FALSE(o.graphic->Line()->StartArrow);
  EXPECT_FALSE(o.graphic->Line()->CornerRadius);
  EXPECT_FALSE(o.graphic->Svg()->EmbeddedResourceID);
  EXPECT_FALSE(o.graphic->Text()->LinePerpValue);

  auto layer = DecodeDiagram(R"({"stage":{"layers":[{"guid":"g"}]}})");
  ASSERT_TRUE(layer);
  // A layer that does not mention visibility decodes as not visible.
  EXPECT_FALSE(layer->stage.Layers[0]->Visible);
}

// Each member accepts its own JSON kind or null and fails the whole document
// on any other.
TEST(DiagramDecoder, MemberKinds) {
  // Integers are judged by spelling, not by value: 2.0 and 1e2 fail for a padding although both
  // are whole numbers. The limits are those of a signed 64-bit integer, so -9223372036854775808
  // passes and 9223372036854775808 fails. For x, 1e400 is too large and fails, while 1e-400 is
  // merely too small and passes. The order member is the exception that takes any kind of value.
  struct Case {
    std::string members;
    bool ok;
  } cases[] = {
      {R"("x":1.5)", true},
      {R"("x":"1")", false},
      {R"("x":true)", false},
      {R"("x":[1])", false},
      {R"("x":1e400)", false},
      {R"("x":-1e400)", false},
      {R"("x":1e-400)", true},
      {R"("x":null)", true},
      {R"("uid":5)", false},
      {R"("uid":{})", false},
      {R"("lockshape":1)", false},
      {R"("lockshape":"true")", false},
      {R"("layerId":3)", false},
      {R"("graphic":"Shape")", false},
      {R"("graphic":[])", false},
      {R"("children":{})", false},
      {R"("children":[1])", false},
      {R"("children":["a"])", false},
      {R"("constraints":[])", false},
      {R"("id":true)", false},
      {R"("id":{})", false},
      {R"("id":[1])", false},
      {R"("graphic":{"type":1})", false},
      {R"("graphic":{"Text":"hi"})", false},
      {R"("graphic":{"Text":{"paddingLeft":2}})", true},
      {R"("graphic":{"Text":{"paddingLeft":-0}})", true},
      {R"("graphic":{"Text":{"paddingLeft":2.5}})", false},
      {R"("graphic":{"Text":{"paddingLeft":2.0}})", false},
      {R"("graphic":{"Text":{"paddingLeft":1e2}})", false},
      {R"("graphic":{"Text":{"paddingLeft":"2"}})", false},
      {R"("graphic":{"Text":{"paddingTop":-9223372036854775808}})", true},
      {R"("graphic":{"Text":{"paddingTop":9223372036854775808}})", false},
      {R"("graphic":{"Text":{"linePerpValue":"1"}})", false},
      {R"("graphic":{"Line":{"startArrow":1.5}})", false},
      {R"("graphic":{"Line":{"controlPath":[[1,"2"]]}})", false},
      {R"("graphic":{"Line":{"controlPath":[1]}})", false},
      {R"("graphic":{"Line":{"cornerRadius":"10"}})", false},
      {R"("graphic":{"Line":{"cornerRadius":true}})", false},
      {R"("graphic":{"Svg":{"embeddedResourceId":"7"}})", false},
      {R"("graphic":{"Shape":{"opacity":"1"}})", false},
      {R"("graphic":{"Link":{"renderIcon":0}})", false},
      {R"("constraints":{"startConstraint":{"StartPositionConstraint":{"nodeId":false}}})", false},
      {R"("constraints":{"startConstraint":{"StartPositionConstraint":{"px":"0"}}})", false},
      {R"("constraints":{"constraints":[1]})", false},
      {R"("order":{"any":["kind"]})", true},
  };
  for (const auto& c : cases) {
    auto d = DecodeDiagram(withObject(c.members));
    EXPECT_EQ(d.has_value(), c.ok) << c.members << (d ? "" : ": " + d.error().message);
  }

  // The same rule for members outside an object. Rows whose fault lies in the metadata or the
  // resources also carry a stage, so that the refusal cannot come from a missing drawing.
  struct DocCase {
    std::string json;
    bool ok;
  } docs[] = {
      {R"({"title":null,"stage":{},"pages":null,"metadata":null})", true},
      {R"({"stage":[]})", false},
      {R"({"stage":{"width":"800"}})", false},
      {R"({"stage":{"gridOn":"yes"}})", false},
      {R"({"stage":{"objects":{}}})", false},
      {R"({"stage":{"layers":[5]}})", false},
      {R"({"stage":{"layers":[{"order":1.5}]}})", false},
      {R"({"stage":{"layers":[{"visible":"true"}]}})", false},
      {R"({"stage":{"textStyles":{"global":{"size":12}}}})", false},
      {R"({"pages":{}})", false},
      {R"({"pages":[{"index":"1"}]})", false},
      {R"({"pages":[{"scene":{"objects":[{"x":"1"}]}}]})", false},
      {R"({"stage":{},"embeddedResources":{"resources":[{"id":"7"}]}})", false},
      {R"({"stage":{},"embeddedResources":{"resources":{}}})", false},
      {R"({"stage":{},"metadata":"m"})", false},
  };
  for (const auto& c : docs) {
    auto d = DecodeDiagram(c.json);
    EXPECT_EQ(d.has_value(), c.ok) << c.json << (d ? "" : ": " + d.error().message);
  }
}

TEST(DiagramDecoder, ErrorsGiveThePathAndOffset) {
  // A value of the wrong kind is reported at its first byte, a syntax fault at the byte that
  // breaks the syntax. In the first row the list opens at offset 20, two empty objects with their
  // commas take offsets 21 to 26, the third object opens at 27, and its value "1" starts at 32. On
  // a single line of ASCII the column is the offset plus one.
  struct Case {
    std::string json;
    std::string expected;
  } cases[] = {
      {R"({"stage":{"objects":[{},{},{"x":"1"}]}})",
       "stage.objects[2].x: expected a number, found a string (line 1, column 33, offset 32)"},
      {R"({"stage":{"objects":[{"children":[{"graphic":{"Text":{"paddingLeft":2.5}}}]}]}})",
       "stage.objects[0].children[0].graphic.Text.paddingLeft: expected an integer, found the "
       "number 2.5 (line 1, column 69, offset 68)"},
      // The path names the member as the record declares it, whatever its case.
      {R"({"STAGE":{"Width":1e999}})",
       "stage.width: number 1e999 is out of range of a 64-bit float (line 1, column 19, offset "
       "18)"},
      {R"({"pages":[{"id":"a"},{"scene":{"layers":[null,{"guid":[]}]}}]})",
       "pages[1].scene.layers[1].guid: expected a string, found an array (line 1, column 55, "
       "offset 54)"},
      // A syntax fault is placed inside the value that holds it.
      {R"({"stage":{"extra":[1,]}})",
       "stage.extra: invalid character ']' looking for beginning of value (line 1, column 22, "
       "offset 21)"},
      {R"({"stage":{"width":1 "height":2}})",
       "stage: invalid character '\"' after object key:value pair (line 1, column 21, offset 20)"},
      {R"({"stage":{}} [])",
       "invalid character '[' after top-level value (line 1, column 14, offset 13)"},
      // A value of the wrong kind that is not JSON either reports what is
      // wrong with it, not the kind its first byte suggests.
      {R"({"title":tx})",
       "title: invalid character 'x' in literal true (expecting 'r') (line 1, column 11, offset "
       "10)"},
      {R"({"title":-})",
       "title: invalid character '}' in numeric literal (line 1, column 11, offset 10)"},
      {R"({"stage":{"width":"abc)",
       "stage.width: unexpected end of JSON input (line 1, column 23, offset 22)"},
      {R"({"stage":{"layers":[{"order":fals}]}})",
       "stage.layers[0].order: invalid character '}' in literal false (expecting 'e') (line 1, "
       "column 34, "
       "offset 33)"},
      {R"({"stage":{"objects":[{"x":1,}]}})",
       "stage.objects[0]: invalid character '}' looking for beginning of object key string (line "
       "1, "
       "column 29, offset 28)"},
      {R"({"stage":{"objects":[[1,]]}})",
       "stage.objects[0]: invalid character ']' looking for beginning of value (line 1, column 25, "
       "offset 24)"},
      {"[1,", "unexpected end of JSON input (line 1, column 4, offset 3)"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.json), c.expected) << c.json;
}

// A person finds the fault by line and column; callers get them as fields.
TEST(DiagramDecoder, ErrorsGiveLineAndColumnInMultiLineDocuments) {
  const std::string json =
      "{\r\n"
      "  \"title\": \"\xC3\xA9t\xC3\xA9\",\r\n"
      "  \"stage\": {\"objects\": [\n"
      "    {}, {},\n"
      "    {\"id\": \"\xE2\x82\xAC\", \"x\": \"12\"}\n"
      "  ]}\n"
      "}\n";
  auto d = DecodeDiagram(json);
  ASSERT_FALSE(d);
  // Searched for in the text and not written as a number, because the offset counts bytes and
  // includes the multi-byte letters of the earlier lines.
  const size_t offset = json.find("\"12\"");
  EXPECT_EQ(d.error().message,
            "stage.objects[2].x: expected a number, found a string (line 5, column 22, offset " +
                std::to_string(offset) + ")");
  ASSERT_TRUE(d.error().position);
  EXPECT_EQ(d.error().position->line, 5u);
  EXPECT_EQ(d.error().position->column, 22u);
  EXPECT_EQ(d.error().position->offset, offset);
  EXPECT_EQ(d.error().kind, ErrorKind::Decoding);

  // A syntax fault on a later line.
  EXPECT_EQ(errorOf("{\"stage\": {\n  \"width\": 1,\n  \"height\": tru\n}}"),
            "stage.height: invalid character '\\n' in literal true (expecting 'e') (line 3, "
            "column 16, offset 41)");
}

// Text that does not even begin like JSON is named when it is recognisable.
TEST(DiagramDecoder, NonJsonTextIsNamed) {
  // Samples with a zero byte are built with an explicit length, since a plain literal would end at
  // the first zero. The ELF literal is split because E after \x7F would be read as a further hex
  // digit.
  struct Case {
    const char* what;
    std::string text;
    std::string expectedEnd;  // "" when no hint follows
  } cases[] = {
      {"PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       "; this looks like a PNG image, not a Gliffy diagram"},
      {"JPEG", "\xFF\xD8\xFF\xE0", "; this looks like a JPEG image, not a Gliffy diagram"},
      {"PDF", "%PDF-1.7\n", "; this looks like a PDF document, not a Gliffy diagram"},
      {"ZIP", std::string("PK\x03\x04\x14\0", 6),
       "; this looks like a ZIP archive, not a Gliffy diagram"},
      {"gzip", std::string("\x1F\x8B\x08\0", 4),
       "; this looks like a gzip-compressed file; decompress it first"},
      {"other binary",
       std::string("\x7F"
                   "ELF\x02\x01\0",
                   7),
       "; this looks like a binary file, not a Gliffy diagram"},
      {"XML", "<?xml version=\"1.0\"?>\n<svg/>",
       "; this looks like an XML or HTML file, not a Gliffy diagram"},
      {"draw.io", "<mxfile host=\"app\"><diagram name=\"Page-1\"></diagram></mxfile>",
       "; this looks like a draw.io file, which needs no conversion"},
      {"draw.io after a declaration", "\n<?xml version=\"1.0\"?>\n<mxfile>",
       "; this looks like a draw.io file, which needs no conversion"},
      {"empty", "",
       "unexpected end of JSON input (line 1, column 1, offset 0); the document is empty"},
      {"white space", " \r\n\t", "; the document is empty"},
      {"byte-order mark", "\xEF\xBB\xBF{\"stage\":{}}",
       "; the text begins with a UTF-8 byte-order mark, which JSON does not allow; save it "
       "without one"},
      {"UTF-16", std::string("\xFF\xFE{\0}\0", 6),
       "; this looks like UTF-16 text; save it as UTF-8"},
      // Text that starts like a JSON value fails as JSON, without a guess.
      {"plain words", "not json", "in literal null (expecting 'u') (line 1, column 2, offset 1)"},
      {"a fault later on", "{\"stage\":<x>}", "(line 1, column 10, offset 9)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = errorOf(c.text);
    // Most rows give just the tail of the message, since the hint follows the ordinary syntax
    // error. The row for empty text gives the whole message.
    EXPECT_TRUE(message.ends_with(c.expectedEnd)) << message;
    // Guards the rows that expect no hint: "; " separates a hint from the error, so it must occur
    // in the message exactly when the expected text has it. Without this check a wrongly added
    // hint would be noticed merely through the ending.
    EXPECT_EQ(message.find("; ") != std::string::npos,
              c.expectedEnd.find("; ") != std::string::npos)
        << message;
  }
}

// A key that no record knows is shown in the path on one line, cut when
// long, so that a logged message cannot be split or swollen by the document.
TEST(DiagramDecoder, UnknownKeysInErrorsArePrintable) {
  // A shown key has at most 40 characters: one of 40 letters is printed whole, one of 100 as 37
  // letters and three dots. Control characters become \x and two hex digits, and a backslash is
  // doubled. In the row with two-byte letters, a cut after 37 bytes would split the first of them,
  // so 36 remain. That row also has column 56 beside offset 57, as two letters of two bytes each
  // count as one column.
  struct Case {
    std::string json;
    std::string expected;
  } cases[] = {
      {R"({"a\nb\\\u007f\r":[1,]})",
       "a\\x0ab\\\\\\x7f\\x0d: invalid character ']' looking for beginning of value (line 1, "
       "column 22, offset 21)"},
      {"{\"" + std::string(100, 'k') + "\":[1,]}",
       std::string(37, 'k') + "...: invalid character ']' looking for beginning of value (line 1, "
                              "column 108, offset 107)"},
      // A cut that would fall inside a two-byte letter is made before it.
      {"{\"" + std::string(36, 'k') + "\xC3\xA9\xC3\xA9" + std::string(10, 'k') + "\":[1,]}",
       std::string(36, 'k') + "...: invalid character ']' looking for beginning of value (line 1, "
                              "column 56, offset 57)"},
      {"{\"" + std::string(40, 'k') + "\":[1,]}",
       std::string(40, 'k') +
           ": invalid character ']' looking for beginning of value (line 1, column 48, offset 47)"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.json), c.expected) << c.json;
}

TEST(DiagramDecoder, KeysMatchExactlyThenWithoutCase) {
  Result<Diagram> holder;
  // Each spelling is decoded into the same holder, so the object from the previous round is gone
  // by the time the next one is checked.
  for (const char* key : {"uid", "UID", "Uid", "uId"}) {
    const GliffyObject& o = decodeObject(holder, std::string("\"") + key + R"(":"u1")");
    EXPECT_EQ(o.UID, "u1") << key;
  }
  // Capitalised keys of the format, matched as written or folded.
  const GliffyObject& o = decodeObject(
      holder,
      R"("Graphic":{"TYPE":"Shape","shape":{"TID":"t","StrokeWidth":2},"text":{"HTML":"h"},)"
      R"("popupnote":{"TEXT":"n"}},"ConStraints":{"STARTCONSTRAINT":{"startpositionconstraint":)"
      R"({"NODEID":"a"}}})");
  // The checks descend through every folded key in turn: had one level failed to match, its record
  // would be null and the ASSERT for it would say which.
  ASSERT_NE(o.graphic, nullptr);
  EXPECT_EQ(o.graphic->Type, "Shape");
  ASSERT_NE(o.graphic->Shape(), nullptr);
  EXPECT_EQ(o.graphic->Shape()->TID, "t");
  EXPECT_EQ(o.graphic->Shape()->StrokeWidth, 2);
  ASSERT_NE(o.graphic->Text(), nullptr);
  EXPECT_EQ(o.graphic->Text()->HTML, "h");
  ASSERT_NE(o.graphic->PopupNote(), nullptr);
  EXPECT_EQ(o.graphic->PopupNote()->Text, "n");
  ASSERT_NE(o.constraints, nullptr);
  ASSERT_NE(o.constraints->StartConstraint, nullptr);
  ASSERT_NE(o.constraints->StartConstraint->StartPositionConstraint, nullptr);
  EXPECT_EQ(o.constraints->StartConstraint->StartPositionConstraint->NodeID, "a");

  // Keys are compared after unescaping; a letter outside ASCII only folds to
  // ASCII when Unicode says so (KELVIN SIGN is k).
  EXPECT_EQ(decodeObject(holder, R"("\u0075id":"e")").UID, "e");
  // The literal is broken after \xAA because the following e is a hex digit and would be drawn
  // into the escape.
  auto kelvin = DecodeDiagram(
      "{\"stage\":{\"layers\":[{\"loc\xE2\x84\xAA"
      "ed\":true}]}}");
  ASSERT_TRUE(kelvin);
  ASSERT_EQ(kelvin->stage.Layers.size(), 1u);
  EXPECT_TRUE(kelvin->stage.Layers[0]->Locked);
  // An accented u is a different letter and does not fold to u, so this key is unknown and its
  // value is skipped without an error.
  EXPECT_EQ(decodeObject(holder, "\"\xC3\xBAid\":\"e\"").UID, "");
}

TEST(DiagramDecoder, NeverDecodedKeysAreIgnoredButValidated) {
  Result<Diagram> holder;
  const GliffyObject& o = decodeObject(
      holder,
      R"("MxObject":{"id":"cell"},"Parent":{},"graphic":{"Text":{"html":"","halign":"right",)"
      R"("forceTopPaddingShift":true}},"unknown":[1,{"deep":[null,"\ud800"]}])");
  EXPECT_EQ(o.MxObject, nullptr);
  EXPECT_EQ(o.Parent, nullptr);
  ASSERT_NE(o.graphic, nullptr);
  ASSERT_NE(o.graphic->Text(), nullptr);
  EXPECT_EQ(o.graphic->Text()->Halign, "");
  EXPECT_FALSE(o.graphic->Text()->forceTopPaddingShift);

  // Skipping a value does not excuse it from the grammar: a dangling comma, an undefined escape
  // and a member without a value each fail the document, although nothing would have been stored.
  EXPECT_FALSE(DecodeDiagram(withObject(R"("unknown":[1,])")));
  EXPECT_FALSE(DecodeDiagram(withObject(R"("unknown":"\q")")));
  EXPECT_FALSE(DecodeDiagram(R"({"embeddedResources":{"resourceMap":{"a":}}})"));
}

// A repeated member decodes over the earlier one: scalars are replaced, null
// keeps a plain member and clears an optional one, records already present
// are decoded into (except objects and texts, always fresh), lists are
// replaced.
TEST(DiagramDecoder, RepeatedMembersAndNull) {
  Result<Diagram> holder;
  {
    // Y stays 3 and UID stays "a" because null leaves a plain member untouched; it does not reset
    // it to zero or to empty text.
    const GliffyObject& o =
        decodeObject(holder, R"("x":1,"x":2,"y":3,"y":null,"uid":"a","uid":null)");
    EXPECT_EQ(o.X, 2);
    EXPECT_EQ(o.Y, 3);
    EXPECT_EQ(o.UID, "a");
  }
  {
    // The contrast between the two sorts of member: the layer is optional and is emptied by null,
    // the flag is plain and keeps its earlier true.
    const GliffyObject& o =
        decodeObject(holder, R"("layerId":"L","layerId":null,"lockshape":true,"lockshape":null)");
    EXPECT_FALSE(o.LayerID);
    EXPECT_TRUE(o.LockShape);
  }
  {
    // The second graphic is decoded into the first one's records. What it leaves out, the type and
    // the start arrow, survives; the null clears the optional end arrow; the stroke width is
    // added.
    const GliffyObject& o =
        decodeObject(holder, R"("graphic":{"type":"Shape","Line":{"startArrow":1,"endArrow":2}},)"
                             R"("graphic":{"Line":{"endArrow":null,"strokeWidth":3}})");
    ASSERT_NE(o.graphic, nullptr);
    EXPECT_EQ(o.graphic->Type, "Shape");
    ASSERT_NE(o.graphic->Line(), nullptr);
    EXPECT_EQ(o.graphic->Line()->StartArrow, 1);
    EXPECT_FALSE(o.graphic->Line()->EndArrow);
    EXPECT_EQ(o.graphic->Line()->StrokeWidth, 3);
  }
  {
    // A repeated text starts from a fresh record, so the "top" of the first one is lost and is not
    // merged. Constraints are held by pointer, and null removes them altogether.
    const GliffyObject& o = decodeObject(
        holder, R"("graphic":{"Text":{"html":"a","valign":"top"},"Text":{"html":"b"}},)"
                R"("constraints":{"startConstraint":{"type":"s"}},"constraints":null)");
    ASSERT_NE(o.graphic, nullptr);
    ASSERT_NE(o.graphic->Text(), nullptr);
    EXPECT_EQ(o.graphic->Text()->HTML, "b");
    EXPECT_EQ(o.graphic->Text()->Valign, "");
    EXPECT_EQ(o.constraints, nullptr);
  }
  {
    // The second list takes the place of the first: one child remains, not three, and it is not
    // merged into child "a". The graphic, held by pointer like the constraints, is removed by
    // null.
    const GliffyObject& o = decodeObject(
        holder,
        R"("children":[{"id":"a"},{"id":"b"}],"children":[{"id":"c"}],"graphic":{"Shape":{}},"graphic":null)");
    EXPECT_EQ(o.graphic, nullptr);
    ASSERT_EQ(o.Children.size(), 1u);
    EXPECT_EQ(o.Children[0]->ID, "c");
  }
  {
    // Here the record is merged but the list inside it is still replaced, so one point is left.
    // Appending would give three.
    const GliffyObject& o = decodeObject(
        holder,
        R"("graphic":{"Line":{"controlPath":[[1,2],[3,4]]}},"graphic":{"Line":{"controlPath":[[5,6]]}})");
    EXPECT_EQ(o.graphic->Line()->ControlPath, (std::vector<std::vector<double>>{{5, 6}}));
    // Reuses the holder, so o above must not be touched from here on. For a list, null means
    // empty, unlike for a plain scalar.
    const GliffyObject& cleared = decodeObject(holder, R"("children":[{}],"children":null)");
    EXPECT_TRUE(cleared.Children.empty());
  }

  // The three stages add up: the second sets the width and keeps the background and the object of
  // the first, and the null changes nothing. An empty metadata object likewise leaves the earlier
  // title in place.
  auto d = DecodeDiagram(
      R"({"stage":{"background":"#fff","objects":[{}]},"stage":{"width":5},)"
      R"("stage":null,"title":"a","title":"b","metadata":{"title":"m"},"metadata":{}})");
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(d->stage.Background, "#fff");
  EXPECT_EQ(d->stage.Width, 5);
  EXPECT_EQ(d->stage.Objects.size(), 1u);
  EXPECT_EQ(d->Title, "b");
  EXPECT_EQ(d->metadata.Title, "m");
}

TEST(DiagramDecoder, NullListEntries) {
  // What a null entry becomes depends on the list. Objects, children, layers and constraints drop
  // it, so code that walks them meets no null pointer from here. A null control point turns into
  // an empty point, and a null coordinate into 0, which keeps the positions of its neighbours.
  auto d = DecodeDiagram(R"({"stage":{"objects":[null,{"id":"a","children":[null,{"id":"b"},null],)"
                         R"("constraints":{"constraints":[null,{"type":"t"}]},)"
                         R"("graphic":{"Line":{"controlPath":[null,[1,null,2]]}}},null],)"
                         R"("layers":[null,{"guid":"g"}]},)"
                         R"("pages":[null,{"id":"p"}],)"
                         R"("embeddedResources":{"resources":[{"id":1,"data":"x"},null]}})");
  ASSERT_TRUE(d) << d.error().message;
  ASSERT_EQ(d->stage.Objects.size(), 1u);
  const GliffyObject& o = *d->stage.Objects[0];
  EXPECT_EQ(o.ID, "a");
  ASSERT_EQ(o.Children.size(), 1u);
  EXPECT_EQ(o.Children[0]->ID, "b");
  ASSERT_EQ(o.constraints->List.size(), 1u);
  EXPECT_EQ(o.constraints->List[0]->Type, "t");
  EXPECT_EQ(o.graphic->Line()->ControlPath, (std::vector<std::vector<double>>{{}, {1, 0, 2}}));
  ASSERT_EQ(d->stage.Layers.size(), 1u);
  EXPECT_EQ(d->stage.Layers[0]->GUID, "g");
  // Pages and resources are stored by value, so a null entry stays as a record with default
  // members, and the entries after it keep their index.
  ASSERT_EQ(d->Pages.size(), 2u);
  EXPECT_EQ(d->Pages[0].ID, "");
  EXPECT_EQ(d->Pages[1].ID, "p");
  ASSERT_EQ(d->embeddedResources.Resources.size(), 2u);
  EXPECT_EQ(d->embeddedResources.Resources[1].ID, 0);
  EXPECT_EQ(d->embeddedResources.Resources[1].Data, "");
}

TEST(DiagramDecoder, OrderKeepsTheDocumentsSpelling) {
  // A string loses its quotes and escapes; any other value is kept as the exact source text, down
  // to the blanks within an object. As no conversion to a number takes place, 5.0 does not become
  // 5 and 1E+400 is not out of range. A later null empties the member, so 3 followed by null gives
  // "".
  struct Case {
    std::string members;
    std::string expected;
  } cases[] = {
      {R"("order":5)", "5"},
      {R"("order":"5")", "5"},
      {R"("order":5.0)", "5.0"},
      {R"("order":-1)", "-1"},
      {R"("order":1e2)", "1e2"},
      {R"("order":1E+400)", "1E+400"},
      {R"("order":"a\"b\u0041")", "a\"bA"},
      {R"("order":"")", ""},
      {R"("order":null)", ""},
      {R"("id":"x")", ""},
      {R"("order":true)", "true"},
      {R"("order":false)", "false"},
      {R"("order":{ "a" : [1, 2] })", R"({ "a" : [1, 2] })"},
      {R"("order":["x"])", R"(["x"])"},
      {R"("order":3,"order":null)", ""},
      {R"("order":3,"order":"4")", "4"},
  };
  Result<Diagram> holder;
  for (const auto& c : cases)
    EXPECT_EQ(decodeObject(holder, c.members).Order.String(), c.expected) << c.members;
  // Keeping the raw text does not bypass the syntax check.
  EXPECT_FALSE(DecodeDiagram(withObject(R"("order":[1,])")));
}

TEST(DiagramDecoder, IdsAndNodeIdsTakeNumbersAsWritten) {
  // Numbers become text in their own spelling, so 1.50 keeps its zero and -0 its sign. The object
  // id and the node id must follow the same rule, since an unequal spelling would break a
  // comparison between them; each row therefore puts one value in both places.
  struct Case {
    std::string value;
    std::string expected;
  } cases[] = {
      {"19", "19"},   {"1.50", "1.50"},    {"-0", "-0"},
      {"1e3", "1e3"}, {R"("abc")", "abc"}, {"null", ""},
  };
  Result<Diagram> holder;
  for (const auto& c : cases) {
    const GliffyObject& o = decodeObject(
        holder, R"("id":)" + c.value +
                    R"(,"constraints":{"endConstraint":{"EndPositionConstraint":{"nodeId":)" +
                    c.value + "}}}");
    EXPECT_EQ(o.ID, c.expected) << c.value;
    ASSERT_NE(o.constraints, nullptr);
    EXPECT_EQ(o.constraints->EndConstraint->EndPositionConstraint->NodeID, c.expected) << c.value;
  }
  // Unlike the order member, an id counts as plain text here: null keeps the earlier value.
  EXPECT_EQ(decodeObject(holder, R"("id":"a","id":null)").ID, "a");
}

TEST(DiagramDecoder, CornerRadiusTakesAnyNumber) {
  // A radius beyond the range of a double becomes infinity with the sign kept, where the same
  // number given for x fails the document. Null leaves the member empty, which is not the same as
  // a radius of 0.
  struct Case {
    std::string value;
    std::optional<double> expected;
  } cases[] = {
      {"10", 10},
      {"10.0", 10},
      {"2.5", 2.5},
      {"0", 0},
      {"1e400", std::numeric_limits<double>::infinity()},
      {"-1e400", -std::numeric_limits<double>::infinity()},
      {"null", std::nullopt},
  };
  Result<Diagram> holder;
  for (const auto& c : cases) {
    const GliffyObject& o =
        decodeObject(holder, R"("graphic":{"Line":{"cornerRadius":)" + c.value + "}}");
    ASSERT_NE(o.graphic, nullptr);
    EXPECT_EQ(o.graphic->Line()->CornerRadius, c.expected) << c.value;
  }
}

TEST(DiagramDecoder, LineTValueDefaultsToTheMiddle) {
  // Zero is treated as not set: a written 0, a negative zero and 1e-400, which rounds to zero, all
  // become 0.5, just like an absent member. The start of the line can thus not be expressed by 0,
  // while other values such as 0.25 and 1 pass unchanged.
  struct Case {
    std::string text;
    double expected;
  } cases[] = {
      {R"({})", 0.5},
      {R"({"lineTValue":0})", 0.5},
      {R"({"lineTValue":-0.0})", 0.5},
      {R"({"lineTValue":null})", 0.5},
      {R"({"lineTValue":1e-400})", 0.5},
      {R"({"lineTValue":0.25})", 0.25},
      {R"({"lineTValue":1})", 1},
  };
  Result<Diagram> holder;
  for (const auto& c : cases) {
    const GliffyObject& o = decodeObject(holder, R"("graphic":{"Text":)" + c.text + "}");
    ASSERT_NE(o.graphic, nullptr);
    ASSERT_NE(o.graphic->Text(), nullptr);
    EXPECT_EQ(o.graphic->Text()->LineTValue, c.expected) << c.text;
  }
}

TEST(DiagramDecoder, DecimalRange) {
  Result<Diagram> holder;
  // The largest finite double must come through exactly, and a decimal near the smallest positive
  // one must round to it and not to zero.
  EXPECT_EQ(decodeObject(holder, R"("x":1.7976931348623157e308)").X, 1.7976931348623157e308);
  EXPECT_EQ(decodeObject(holder, R"("x":4.9e-324)").X, 4.9406564584124654e-324);
  // Both values are too small for a double and become zero, the first with its sign. As -0 equals
  // 0 in a comparison, the sign needs signbit. For y, neither the digits nor the exponent is
  // extreme; their product, 1e-332, is.
  const GliffyObject& tiny = decodeObject(holder, R"("x":-1e-400,"y":0.000000000001e-320)");
  EXPECT_EQ(tiny.X, 0);
  EXPECT_TRUE(std::signbit(tiny.X));
  EXPECT_EQ(tiny.Y, 0);
  EXPECT_FALSE(DecodeDiagram(withObject(R"("x":1.7976931348623159e308)")));
  // The exponent 300 alone would fit, so the range has to be judged on the whole number together
  // with its long run of digits.
  EXPECT_FALSE(DecodeDiagram(withObject(R"("x":100000000000000000000000000000e300)")));
}

// The hooks run while decoding: texts are rewritten, and groups are
// normalised from the innermost outwards.
TEST(DiagramDecoder, HooksRunInsideOut) {
  Result<Diagram> holder;
  // Nothing in the input names the alignment as a member; it is taken from the style inside the
  // HTML while the text is decoded.
  const GliffyObject& labelled = decodeObject(
      holder, R"("graphic":{"Text":{"html":"<p style=\"text-align:center;\">Hi</p>"}})");
  ASSERT_NE(labelled.graphic, nullptr);
  EXPECT_EQ(labelled.graphic->Text()->Halign, "center");

  // The inner group grows left over its child at -4 and so sits at -4 in the
  // outer group, which then grows over it in turn.
  const GliffyObject& outer = decodeObject(
      holder,
      R"("x":10,"y":10,"width":50,"height":50,"children":[)"
      R"({"x":0,"y":5,"width":20,"height":20,"children":[{"x":-4,"y":-3,"width":5,"height":5}]}])");
  // The inner group goes first: its child at -4, -3 moves it from 0, 5 to -4, 2 and enlarges it
  // from 20 by 20 to 24 by 23. The outer group then finds a child at -4, moves from 10 to 6 and
  // widens from 50 to 54. Taken in the opposite order, it would see the inner group still at 0 and
  // not grow. Its y and height stay, because the inner y of 2 is not negative.
  EXPECT_EQ(outer.X, 6);
  EXPECT_EQ(outer.Width, 54);
  EXPECT_EQ(outer.Y, 10);
  EXPECT_EQ(outer.Height, 50);
  ASSERT_EQ(outer.Children.size(), 1u);
  const GliffyObject& inner = *outer.Children[0];
  // After a group has moved, its children are shifted back by the same amount, so the -4 becomes 0
  // and nothing moves on the drawing.
  EXPECT_EQ(inner.X, 0);
  EXPECT_EQ(inner.Width, 24);
  EXPECT_EQ(inner.Y, 2);
  EXPECT_EQ(inner.Height, 23);
  ASSERT_EQ(inner.Children.size(), 1u);
  EXPECT_EQ(inner.Children[0]->X, 0);
  EXPECT_EQ(inner.Children[0]->Y, 0);
}

// Objects nested through children, in all `depth` arrays and objects deep.
std::string nestedObjects(int depth) {
  // {"stage":{"objects":[ opens 3; each object and its children array open 2.
  const int objects = (depth - 2) / 2;
  // An odd remainder is made up by an empty children array in the innermost object. Depth 10000
  // gives 4999 objects: 3 levels for the frame, 2 for each of the 4998 outer objects and 1 for the
  // innermost. Depth 10001 gives the same objects plus that array.
  const bool extraArray = (depth - 2) % 2 == 1;
  std::string json = R"({"stage":{"objects":[)";
  // Both loops start at 1 because the innermost object is written between them.
  for (int i = 1; i < objects; ++i) json += R"({"children":[)";
  json += extraArray ? R"({"children":[]})" : "{}";
  for (int i = 1; i < objects; ++i) json += "]}";
  return json + "]}}";
}

// Follows the first entry of each list and counts the steps, which is the full number of objects
// when each list has one entry. It loops instead of recursing, so measuring a deep chain adds
// nothing to the stack use under test.
size_t chainLength(const Diagram& d) {
  size_t n = 0;
  std::span<const RecordPtr<GliffyObject>> list = d.stage.Objects;
  while (!list.empty()) {
    ++n;
    list = list.front()->Children;
  }
  return n;
}

TEST(DiagramDecoder, DeepNesting) {
  // The deepest document that is still accepted, run on the small stack for both decoding and
  // destruction.
  onThread(nestedObjects(10000), [](Result<Diagram>& d) {
    ASSERT_TRUE(d) << d.error().message;
    EXPECT_EQ(chainLength(*d), 4999u);
  });
  // One level more has to end in an ordinary error and not in a stack overflow.
  onThread(nestedObjects(10001), [](Result<Diagram>& d) {
    ASSERT_FALSE(d);
    const std::string& message = d.error().message;
    EXPECT_TRUE(message.starts_with("stage.objects[0].children[0].children[0]"))
        << message.substr(0, 200);
    EXPECT_NE(message.find("exceeded max depth (line 1, column "), std::string::npos)
        << message.substr(0, 200);
    // Written out, a path of nearly 5000 steps of 12 characters would take about 60000, so this
    // bound shows that the path is shortened. Its beginning is still required above.
    EXPECT_LT(message.size(), 1000u);
  });

  // The same limit holds for a value under a key that no record knows.
  auto unknown = [](int depth) {
    // The outer object is the first level, hence one bracket fewer than the depth asked for.
    return R"({"stage":{},"ignored":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
           "}";
  };
  onThread(unknown(10000), [](Result<Diagram>& d) { EXPECT_TRUE(d); });
  onThread(unknown(10001), [](Result<Diagram>& d) {
    ASSERT_FALSE(d);
    // The first bracket stands at offset 22. With the outer object as level 1, the bracket
    // numbered 10000 opens level 10001, and it stands at 22 + 9999 = 10021.
    EXPECT_EQ(d.error().message,
              "ignored: exceeded max depth (line 1, column 10022, offset 10021)");
  });
}

}  // namespace
}  // namespace wendlow

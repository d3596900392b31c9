// Conversions with the translation table shipped in data/: the special rules
// find what they expect in its values, and no corpus shape of a kind that
// draw.io can draw stays a plain rectangle.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "object_builders.h"
#include "test_support.h"
#include "wendlow/converter/object_conversion.h"
#include "wendlow/models/diagram_decoder.h"
#include "wendlow/wendlow.h"

namespace wendlow::testing {
namespace {

// Reads the whole file in binary mode, so line ends aren't translated and the bytes reach the
// decoder as stored. A file that can't be opened gives an empty string rather than an error, since
// an unopened stream buffer is at its end at once.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The draw.io shape a style draws: its shape= value, or the bare word it
// starts with; empty for a plain rectangle.
std::string shapeOf(const std::string& style) {
  // The key counts only at the start of the style or right after a ";", so a longer key that ends
  // in shape= isn't taken for it. In "shape=hexagon;shadow=0;" the ";" is at 13 and the key takes
  // 6 characters, so 13 - 0 - 6 = 7 characters are cut out: "hexagon". Without a closing ";" the
  // count becomes huge and substr stops at the end of the string.
  auto shape = style.find("shape=");
  if (shape == 0 || (shape != std::string::npos && style[shape - 1] == ';'))
    return style.substr(shape + 6, style.find(';', shape) - shape - 6);
  // The first piece is a shape name only if it holds no "=": "swimlane;collapsible=0;" gives
  // "swimlane", while "rounded=1;" and a style that opens with ";" give an empty name. The bare
  // word "group" counts as empty too.
  auto first = style.substr(0, style.find(';'));
  return first.find('=') == std::string::npos && first != "group" ? first : "";
}

// Gives each test its own table scope and converter. Members are built in declaration order and
// destroyed in reverse, so the table is in place before converter_ is constructed and outlives it;
// keep scope_ first.
class ShippedTableConversion : public ::testing::Test {
 protected:
  // The file text is a temporary that dies when this initializer ends, so the scope must be done
  // with the pointer by the time its constructor returns.
  ShippedTableConversion() : scope_(fileText(WENDLOW_SHIPPED_TABLE).c_str()) {}
  TranslationTableScope scope_;
  GliffyDiagramConverter converter_{""};
};

TEST_F(ShippedTableConversion, ActivityFrameWidensItsLabelColumn) {
  auto frame =
      placed(makeObject("A", "com.gliffy.shape.uml.uml_v2.activity.frame"), 0, 0, 300, 200);
  frame->graphic = shapeGraphic(1, "#FFFFFF", "#000000");
  addChild(*frame, placed(labelObject("T", "Frame", 100), 5, 8, 100, 20));
  auto cell = convertGliffyObject(converter_, *frame, nullptr);
  // rfind with position 0 can match only at the very start, which makes this a prefix test; the
  // rest of the style is left open. The label is 100 wide and the expected labelX is 10 more.
  EXPECT_EQ(cell->Style.rfind("shape=mxgraph.sysml.package;labelX=110;shadow=0;", 0), 0u)
      << cell->Style;
}

TEST_F(ShippedTableConversion, FragmentIsAFrameShowingItsKeyword) {
  auto fragment =
      placed(makeObject("F", "com.gliffy.shape.uml.uml_v2.sequence.loop_combined_fragment"), 10, 10,
             200, 150);
  // The fragment is given no drawing of its own here; the stroke width and both colours in the
  // expected style are those of this first child. addChild returns the child it added, so the
  // drawing can be set in the same statement.
  addChild(*fragment, placed(makeObject("FRAME"), 0, 0, 200, 150)).graphic =
      shapeGraphic(1, "#FFFFFF", "#000000");
  addChild(*fragment, placed(makeObject("B"), 0, 0, 50, 20));
  auto cell = convertGliffyObject(converter_, *fragment, nullptr);
  // No object here is given a text: the word is the start of the UID's last part,
  // loop_combined_fragment.
  EXPECT_EQ(cell->Value, "loop");
  EXPECT_EQ(cell->Style,
            "shape=umlFrame;shadow=0;strokeWidth=1;fillColor=#FFFFFF;"
            "strokeColor=#000000;opacity=100;gliffyId=F;");
}

TEST_F(ShippedTableConversion, MindmapTopicIsARoundedBox) {
  auto topic = placed(makeObject("M", "com.gliffy.shape.mindmap.mindmap_v1.default.subtopic"), 0, 0,
                      120, 60);
  auto& rectangle = addChild(*topic, placed(makeObject("R"), 0, 0, 120, 60));
  // The drawing is put together by hand as a mindmap. Put has to come before the Mindmap() call
  // below, which hands back the stored record to be written to.
  rectangle.graphic = std::make_unique<Graphic>();
  rectangle.graphic->Type = "Mindmap";
  rectangle.graphic->Put(std::make_unique<GliffyMindmap>());
  rectangle.graphic->Mindmap()->StrokeWidth = 1;
  auto cell = convertGliffyObject(converter_, *topic, nullptr);
  EXPECT_EQ(cell->Style.rfind("shape=rectangle;rounded=1;arcSize=20;shadow=0;", 0), 0u)
      << cell->Style;
}

TEST_F(ShippedTableConversion, PoolsTurnedAQuarterStandUpright) {
  struct Case {
    const char* uid;
    double rotation;
    const char* layout;  // the stack layout pieces the style holds
    // Expected cell geometry. The pool of 300 × 200 at (100, 50) has its centre at (250, 150).
    // Turned by 270 it is 200 × 300 about the same centre, so x = 250 - 100 = 150 and y = 150 -
    // 150 = 0. With rotation 0 the stored numbers stay.
    double x, y, width, height;
  } cases[] = {
      {"com.gliffy.shape.swimlanes.swimlanes_v1.default.horizontal_single_lane_pool", 270,
       "childLayout=stackLayout;resizeParent=1;resizeParentMax=0;horizontal=0;horizontalStack=0;",
       150, 0, 200, 300},
      {"com.gliffy.shape.swimlanes.swimlanes_v1.default.vertical_single_lane_pool", 0,
       "swimlane;collapsible=0;childLayout=stackLayout;resizeParent=1;resizeParentMax=0;", 100, 50,
       300, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uid);
    // Both cases share this pool, whose header of 40 and single lane of 160 fill its height of
    // 200; only the UID and the rotation differ.
    auto pool = placed(makeObject("S", c.uid), 100, 50, 300, 200);
    pool->Rotation = c.rotation;
    addChild(*pool, placed(makeObject("H"), 0, 0, 300, 40)).graphic =
        shapeGraphic(1, "#E6E6E6", "#000000");
    addChild(*pool, placed(makeObject("L"), 0, 40, 300, 160)).graphic =
        shapeGraphic(1, "#FFFFFF", "#000000");
    auto cell = convertGliffyObject(converter_, *pool, nullptr);
    // The layout pieces are looked for anywhere because their place depends on the rotation:
    // unturned they follow the table's own value, at 270 they come after the pieces taken from the
    // header. The run itself must be unbroken.
    EXPECT_NE(cell->Style.find(c.layout), std::string::npos) << cell->Style;
    // A cell without geometry ends the test here, before the lines below read through an empty
    // value; the remaining cases are then not run.
    ASSERT_TRUE(cell->Geometry);
    EXPECT_EQ(cell->Geometry->X, c.x);
    EXPECT_EQ(cell->Geometry->Y, c.y);
    EXPECT_EQ(cell->Geometry->Width, c.width);
    EXPECT_EQ(cell->Geometry->Height, c.height);
  }
}

TEST_F(ShippedTableConversion, BitmapImageShowsItsPicture) {
  auto image =
      placed(makeObject("I", "com.gliffy.shape.basic.basic_v1.default.image"), 0, 0, 40, 40);
  image->graphic = std::make_unique<Graphic>();
  image->graphic->Type = "Image";
  image->graphic->Put(std::make_unique<GliffyImage>());
  image->graphic->Image()->URL = "data:image/png;base64,AAAA";
  auto cell = convertGliffyObject(converter_, *image, nullptr);
  // The ";base64" of the URL has to go because ";" separates style pieces: left in, the image
  // value would end at "data:image/png" and "base64,AAAA" would become a piece of its own.
  EXPECT_EQ(cell->Style.rfind("shape=image;imageAspect=0;image=data:image/png,AAAA;", 0), 0u)
      << cell->Style;
}

// Cisco icons are drawn white on their fill: the entry's stroke colour takes
// the place of the object's, which is not written a second time.
TEST_F(ShippedTableConversion, CiscoIconKeepsItsWhiteStroke) {
  auto router =
      placed(makeObject("R", "com.gliffy.shape.cisco.cisco_v1.routers.router"), 0, 0, 60, 40);
  router->graphic = shapeGraphic(2, "#02709F", "#333333");
  auto cell = convertGliffyObject(converter_, *router, nullptr);
  // An exact match, since a prefix test would miss a second strokeColor further on. The entry's
  // colour stands right behind the shape, whereas an object's own stroke colour follows fillColor,
  // as in the fragment test.
  EXPECT_EQ(cell->Style,
            "shape=mxgraph.cisco.routers.router;strokeColor=#FFFFFF;shadow=0;strokeWidth=2;"
            "fillColor=#02709F;opacity=100;gliffyId=R;");
}

// Each corpus shape of a kind that draw.io draws, and the shape it becomes.
const std::map<std::string, std::string> kCorpusShapes = {
    {"com.gliffy.shape.basic.basic_v1.default.round_rectangle", "rectangle"},
    {"com.gliffy.shape.basic.basic_v1.default.circle", "ellipse"},
    {"com.gliffy.shape.basic.basic_v1.default.ellipse", "ellipse"},
    {"com.gliffy.shape.basic.basic_v1.default.hexagon", "hexagon"},
    {"com.gliffy.shape.basic.basic_v1.default.octagon", "mxgraph.basic.octagon2"},
    {"com.gliffy.shape.basic.basic_v1.default.star", "mxgraph.basic.star"},
    {"com.gliffy.shape.basic.basic_v1.default.cylinder", "cylinder3"},
    {"com.gliffy.shape.basic.basic_v1.default.right_arrow", "singleArrow"},
    {"com.gliffy.shape.basic.basic_v1.default.left_arrow", "singleArrow"},
    {"com.gliffy.shape.basic.basic_v1.default.double_arrow", "doubleArrow"},
    {"com.gliffy.shape.basic.basic_v1.default.image", "image"},
    {"com.gliffy.shape.basic.basic_v2.default.round_rectangle", "rectangle"},
    {"com.gliffy.shape.basic.basic_v2.default.circle", "ellipse"},
    {"com.gliffy.shape.basic.basic_v2.default.cylinder", "cylinder3"},
    {"com.gliffy.shape.basic.basic_v2.default.right_arrow", "singleArrow"},
    {"com.gliffy.shape.basic.basic_v2.default.left_arrow", "singleArrow"},
    {"com.gliffy.shape.flowchart.flowchart_v1.default.decision", "rhombus"},
    {"com.gliffy.shape.flowchart.flowchart_v1.default.start_end", "rectangle"},
    {"com.gliffy.shape.flowchart.flowchart_v1.default.input_output", "parallelogram"},
    {"com.gliffy.shape.flowchart.flowchart_v1.default.document", "document"},
    {"com.gliffy.shape.flowchart.flowchart_v1.default.multiple_documents",
     "mxgraph.flowchart.multi-document"},
    {"com.gliffy.shape.flowchart.flowchart_v1.default.database", "cylinder3"},
    {"com.gliffy.shape.flowchart.flowchart_v1.default.data_storage", "dataStorage"},
    {"com.gliffy.shape.flowchart.flowchart_v1.default.merge", "triangle"},
    {"com.gliffy.shape.flowchart.flowchart_v1.default.preparation", "hexagon"},
    {"com.gliffy.shape.flowchart.flowchart_v1.default.off_page_connector", "offPageConnector"},
    {"com.gliffy.shape.flowchart.flowchart_v1.default.card", "card"},
    {"com.gliffy.shape.flowchart.flowchart_v2.default.process", "rectangle"},
    {"com.gliffy.shape.flowchart.flowchart_v2.default.decision", "rhombus"},
    {"com.gliffy.shape.flowchart.flowchart_v2.default.start_end", "rectangle"},
    {"com.gliffy.shape.flowchart.flowchart_v2.default.input_output", "parallelogram"},
    {"com.gliffy.shape.flowchart.flowchart_v2.default.manual_input", "manualInput"},
    {"com.gliffy.shape.flowchart.flowchart_v2.default.manual_operation", "trapezoid"},
    {"com.gliffy.shape.flowchart.flowchart_v2.default.connector", "ellipse"},
    {"com.gliffy.shape.swimlanes.swimlanes_v1.default.horizontal_single_lane_pool", "swimlane"},
    {"com.gliffy.shape.swimlanes.swimlanes_v1.default.vertical_single_lane_pool", "swimlane"},
    {"com.gliffy.shape.uml.uml_v1.default.actor", "umlActor"},
    {"com.gliffy.shape.uml.uml_v1.default.use_case", "ellipse"},
    {"com.gliffy.shape.uml.uml_v1.default.interface", "ellipse"},
    {"com.gliffy.shape.uml.uml_v1.default.component", "component"},
    {"com.gliffy.shape.uml.uml_v1.default.node", "cube"},
    {"com.gliffy.shape.uml.uml_v1.default.note", "note"},
    {"com.gliffy.shape.uml.uml_v1.default.package", "folder"},
    {"com.gliffy.shape.uml.uml_v2.activity.action", "rectangle"},
    {"com.gliffy.shape.erd.erd_v1.default.attribute", "ellipse"},
    {"com.gliffy.shape.erd.erd_v1.default.relation", "rhombus"},
    {"com.gliffy.shape.bpmn.bpmn_v1.events.general_start", "ellipse"},
    {"com.gliffy.shape.bpmn.bpmn_v1.events.multiple_start", "mxgraph.bpmn.shape"},
    {"com.gliffy.shape.bpmn.bpmn_v1.events.terminate", "mxgraph.bpmn.shape"},
    {"com.gliffy.shape.bpmn.bpmn_v1.gateways.gateway", "rhombus"},
    {"com.gliffy.shape.network.network_v3.home.cloud", "cloud"},
    {"com.gliffy.shape.network.network_v3.home.computer", "mxgraph.networks.pc"},
    {"com.gliffy.shape.network.network_v3.home.server", "mxgraph.networks.server"},
    {"com.gliffy.shape.network.network_v3.home.firewall", "mxgraph.networks.firewall"},
    {"com.gliffy.shape.network.network_v3.home.iphone", "mxgraph.networks.mobile"},
    {"com.gliffy.shape.network.network_v3.home.comm_link", "mxgraph.networks.comm_link"},
    {"com.gliffy.shape.network.network_v3.business.server", "mxgraph.networks.server"},
    {"com.gliffy.shape.network.network_v3.business.router", "mxgraph.networks.router"},
    {"com.gliffy.shape.network.network_v4.business.laptop", "mxgraph.networks.laptop"},
    {"com.gliffy.shape.cisco.cisco_v1.misc.accesspoint", "mxgraph.cisco.wireless.access_point"},
    {"com.gliffy.shape.cisco.cisco_v1.routers.router", "mxgraph.cisco.routers.router"},
    {"com.gliffy.shape.cisco.cisco_v1.storage.cloud", "mxgraph.cisco.storage.cloud"},
    {"com.gliffy.shape.cisco.cisco_v1.switches.layer_3_switch",
     "mxgraph.cisco.switches.layer_3_switch"},
    {"com.gliffy.shape.cisco.cisco_v1.switches.workgroup_switch",
     "mxgraph.cisco.switches.workgroup_switch"},
    {"com.gliffy.shape.cisco.cisco_v1.wireless.wlan_controller",
     "mxgraph.cisco.wireless.wlan_controller"},
    {"com.gliffy.shape.ui.ui_v2.forms_components.button", "rectangle"},
    {"com.gliffy.shape.ui.ui_v2.miscellaneous.notes_reference", "ellipse"},
    {"com.gliffy.shape.ui.ui_v2.miscellaneous.right_arrow", "singleArrow"},
    {"com.gliffy.shape.ui.ui_v2.miscellaneous.rule_horizontal", "line"},
};

// Walks the object tree depth first and maps each object's ID to its UID, the name under which
// kCorpusShapes lists a kind. One map is filled across all levels of the recursion. If an ID
// occurs twice, the object visited last wins.
void collectUIDs(std::span<const RecordPtr<GliffyObject>> objects,
                 std::map<std::string, std::string>& uidOf) {
  for (const auto& obj : objects) {
    if (!obj) continue;
    // An object without a UID is left out, so its cell finds no entry later and is skipped, but
    // its children are still visited.
    if (!obj->UID.empty()) uidOf[obj->ID.str()] = obj->UID.str();
    collectUIDs(obj->Children, uidOf);
  }
}

// Checks the shipped table against stored diagrams: each .gliffy file is decoded for its UIDs and
// converted, and the resulting cells are matched back to their objects through gliffyId. A new row
// in kCorpusShapes also needs a corpus file that holds that kind, or the count at the end fails.
TEST(ShippedTableCorpus, NoShapeOfAListedKindStaysAPlainRectangle) {
  const std::filesystem::path corpus = WENDLOW_CORPUS_DIR "/gliffy";
  // GTEST_SKIP returns from the test, so a missing corpus is reported as skipped and doesn't fail
  // the final count.
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  auto table = LoadTranslationTable(WENDLOW_SHIPPED_TABLE);
  ASSERT_TRUE(table) << table.error().message;
  ConvertOptions options;
  options.table = *table;

  // Lives outside the file loop because a kind has to be met only once in the whole corpus, not in
  // each file.
  std::map<std::string, int> seen;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".gliffy") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::string json = fileText(entry.path());
    // Decoded separately from the conversion because the converted cells are traced by object ID,
    // and the UID has to be looked up from that.
    auto diagram = DecodeDiagram(json);
    ASSERT_TRUE(diagram) << diagram.error().message;
    // Built anew for each file: another diagram may use the same IDs for other objects, and
    // leftover entries would pair a cell with the wrong UID.
    std::map<std::string, std::string> uidOf;
    collectUIDs(diagram->stage.Objects, uidOf);
    auto converted = Convert(json, options);
    ASSERT_TRUE(converted) << converted.error().message;

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(converted->xml.c_str()));
    for (auto cell : doc.select_nodes("//mxCell[@style]")) {
      std::string style = cell.node().attribute("style").value();
      auto id = style.find("gliffyId=");
      if (id == std::string::npos) continue;
      // The key takes 9 characters and the ID runs to the next ";". In "opacity=100;gliffyId=F;"
      // the key is at 12 and the ";" after it at 22, so 22 - 12 - 9 = 1 character is cut out: "F".
      auto uid = uidOf.find(style.substr(id + 9, style.find(';', id) - id - 9));
      if (uid == uidOf.end()) continue;
      auto expected = kCorpusShapes.find(uid->second);
      // Kinds missing from the list pass unchecked, so the list alone sets how far this test
      // reaches.
      if (expected == kCorpusShapes.end()) continue;
      // Counted before the comparison, so a kind drawn with the wrong shape fails for that alone
      // and isn't also reported as not met.
      ++seen[uid->second];
      EXPECT_EQ(shapeOf(style), expected->second) << uid->second << ": " << style;
    }
  }
  // seen[uid] adds a zero for a kind that was never counted, which then fails. This also catches a
  // corpus directory without diagrams, where the loop above checks nothing.
  for (const auto& [uid, shape] : kCorpusShapes) EXPECT_GT(seen[uid], 0) << uid << " not met";
}

}  // namespace
}  // namespace wendlow::testing

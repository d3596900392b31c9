/*
 * Runs whole Gliffy documents, mostly short JSON texts built in place, through the converter and
 * checks the XML that comes out. The tests follow a document through its stages: decoding, choice
 * of page, layers, sorting and collecting objects, numbering cells, connecting lines and moving
 * the drawing to the origin. Where order matters, they pull the ids out of the XML and compare the
 * complete list; elsewhere they search for one exact fragment. Some documents are very large or
 * deeply nested, to show that the results hold there too.
 */
#include "wendlow/converter/gliffy_diagram_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/converter/test_support.h"

namespace wendlow {
namespace {

using testing::convertDocument;
using testing::rootOf;

// An object without graphic converts to a plain cell holding its geometry and
// its gliffyId piece, which keeps these tests about the pipeline alone.
std::string plain(const std::string& id, const std::string& extra = "") {
  // The extra text goes in right after the height, so it must bring its own leading comma. The id
  // is inserted as it is, without JSON escaping.
  return R"({"id":")" + id + R"(","width":10,"height":10)" + extra + "}";
}

std::string stageWith(const std::string& objects, const std::string& layers = "") {
  std::string s = R"({"stage":{"objects":[)" + objects + "]";
  // Without layers the key is left out altogether instead of being written as an empty list.
  if (!layers.empty()) s += R"(,"layers":[)" + layers + "]";
  return s + "}}";
}

TEST(Pipeline, EmptyDocumentWritesRootAndDefaultLayer) {
  // These are the values used when the document says nothing: the name Page-1, a page of 1200 by
  // 900, and no grid or guides attribute at all.
  EXPECT_EQ(convertDocument(R"({"stage":{"objects":[]}})"),
            R"(<mxfile><diagram name="Page-1"><mxGraphModel style="default-style2" gridSize="10" )"
            R"(connect="1" arrows="1" fold="1" page="1" pageScale="1" pageWidth="1200" )"
            R"(pageHeight="900" tooltips="1"><root><mxCell id="0"></mxCell>)"
            R"(<mxCell id="1" parent="0"></mxCell></root></mxGraphModel></diagram></mxfile>)");
}

TEST(Pipeline, StageSettingsReachTheModel) {
  std::string xml = convertDocument(
      R"({"stage":{"background":"#FFFFFF","width":800.7,"height":600,"gridOn":true,"drawingGuidesOn":true}})");
  // The width of 800.7 is cut to 800, not rounded to 801.
  EXPECT_NE(xml.find(R"(<mxGraphModel style="default-style2" background="#FFFFFF" grid="1" )"
                     R"(gridSize="10" guides="1" connect="1" arrows="1" fold="1" page="1" )"
                     R"(pageScale="1" pageWidth="800" pageHeight="600" tooltips="1">)"),
            std::string::npos)
      << xml;
}

TEST(Pipeline, DecodingErrorIsReturned) {
  // The coordinate is a string where a number is expected, which fails the decoding.
  auto converter = NewGliffyDiagramConverter(R"({"stage":{"objects":[{"x":"1"}]}})");
  ASSERT_FALSE(converter);
  EXPECT_FALSE(converter.error().message.empty());
  // Empty input is an error as well, unlike the document with an empty object list above.
  EXPECT_FALSE(NewGliffyDiagramConverter(""));
}

TEST(Pipeline, PageSelection) {
  const std::string pages = R"("pages":[{"id":"a","title":"A","scene":{"objects":[)" +
                            plain("fromA") + R"(]}},{"id":"b","title":"B","scene":{"objects":[)" +
                            plain("fromB") + "]}}]";
  struct Case {
    std::string defaultPage;
    std::string expectedObject;
    // The page with the id in defaultPage is taken; an id that no page has, or an empty one, falls
    // back to the first page.
    std::string expectedName;
  } cases[] = {{"b", "fromB", "B"}, {"c", "fromA", "A"}, {"", "fromA", "A"}};
  for (const auto& c : cases) {
    std::string xml =
        convertDocument(R"({"defaultPage":")" + c.defaultPage + R"(",)" + pages + "}");
    EXPECT_NE(xml.find(R"(id=")" + c.expectedObject + '"'), std::string::npos) << c.defaultPage;
    EXPECT_NE(xml.find(R"(<diagram name=")" + c.expectedName + '"'), std::string::npos) << xml;
  }
}

TEST(Pipeline, ChosenPageReplacesTheWholeStage) {
  // The stage's own settings and layers do not survive: the object that names
  // the stage's layer falls back to the default layer.
  std::string xml = convertDocument(
      R"({"stage":{"background":"#000000","width":500,"height":400,"gridOn":true,)"
      R"("drawingGuidesOn":true,"layers":[{"guid":"s","order":0,"name":"StageLayer"}]},)"
      R"("pages":[{"id":"p","scene":{"objects":[)" +
      plain("o", R"(,"layerId":"s")") + "]}}]}");
  // Background, grid and guides are gone and the size is back at 1200 by 900, because the chosen
  // page sets none of them.
  EXPECT_NE(xml.find(R"(<mxGraphModel style="default-style2" gridSize="10" connect="1" )"
                     R"(arrows="1" fold="1" page="1" pageScale="1" pageWidth="1200" )"
                     R"(pageHeight="900" tooltips="1">)"),
            std::string::npos)
      << xml;
  EXPECT_EQ(rootOf(xml),
            R"(<mxCell id="0"></mxCell><mxCell id="1" parent="0"></mxCell>)"
            R"(<mxCell id="o" style="gliffyId=o;" parent="1"><mxGeometry as="geometry" )"
            R"(width="10" height="10"></mxGeometry></mxCell>)");
}

TEST(Pipeline, StageWithObjectsIgnoresPagesButTakesTheirTitle) {
  std::string xml = convertDocument(
      R"({"stage":{"objects":[)" + plain("onStage") +
      R"(]},"defaultPage":"b","pages":[{"id":"a","title":"A"},{"id":"b","title":"B","scene":{"objects":[)" +
      plain("onPage") + "]}}]}");
  EXPECT_NE(xml.find(R"(id="onStage")"), std::string::npos);
  EXPECT_EQ(xml.find(R"(id="onPage")"), std::string::npos);
  // The title comes from page B, which defaultPage names, even though its objects are not used.
  EXPECT_NE(xml.find(R"(<diagram name="B">)"), std::string::npos);
}

TEST(Pipeline, DiagramNameFallbacksAndEscaping) {
  EXPECT_NE(convertDocument(R"({"stage":{},"metadata":{"title":"Meta"}})").find(R"(name="Meta")"),
            std::string::npos);
  // The document's own title wins over the one in its metadata, which counts only when the former
  // is missing.
  EXPECT_NE(convertDocument(R"({"stage":{},"title":"T","metadata":{"title":"Meta"}})")
                .find(R"(name="T")"),
            std::string::npos);
  std::string xml = convertDocument(R"({"stage":{},"title":"a&b\"c'd<e>\nf"})");
  // The JSON escapes are decoded first, giving a real quote and a real line break. The quotes, the
  // ampersand and the angle brackets are then escaped for XML, while the line break is written as
  // it is.
  EXPECT_NE(xml.find("<diagram name=\"a&amp;b&#34;c&#39;d&lt;e&gt;\nf\">"), std::string::npos)
      << xml;
}

TEST(Pipeline, ObjectsWithoutLayersGoUnderTheDefaultLayer) {
  // The single object at (10, 20) is itself the top left corner of the drawing, so its x and y
  // become 0 and are left out.
  EXPECT_EQ(rootOf(convertDocument(stageWith(plain("a", R"(,"x":10,"y":20)")))),
            R"(<mxCell id="0"></mxCell><mxCell id="1" parent="0"></mxCell>)"
            R"(<mxCell id="a" style="gliffyId=a;" parent="1"><mxGeometry as="geometry" )"
            R"(width="10" height="10"></mxGeometry></mxCell>)");
}

TEST(Pipeline, LayersStandOnceInAscendingOrder) {
  const std::string a = R"({"guid":"ga","order":0,"name":"A","visible":true})";
  // Locked shows in the style. Visible has to be given as true, since a layer without it is
  // written with visible=0, as below.
  const std::string b = R"({"guid":"gb","order":1,"name":"B","visible":true,"locked":true})";
  EXPECT_EQ(rootOf(convertDocument(stageWith(plain("o"), a + "," + b))),
            R"(<mxCell id="0"></mxCell><mxCell id="1" value="A" parent="0"></mxCell>)"
            R"(<mxCell id="2" value="B" style="locked=1;" parent="0"></mxCell>)"
            R"(<mxCell id="o" style="gliffyId=o;" parent="1"><mxGeometry as="geometry" )"
            R"(width="10" height="10"></mxGeometry></mxCell>)");

  // The lowest layer comes first and takes the objects without a layer.
  const std::string a1 = R"({"guid":"ga","order":1,"name":"A"})";
  // Listed second but lowest in order. Numbers are given in list order, so A gets 1 and B gets 2,
  // yet B's cell is written first.
  const std::string b0 = R"({"guid":"gb","order":0,"name":"B","locked":true})";
  // p names layer A and goes under 1. o names no layer and q one that does not exist, so both go
  // under 2, the lowest layer.
  EXPECT_EQ(rootOf(convertDocument(stageWith(plain("o") + "," + plain("p", R"(,"layerId":"ga")") +
                                                 "," + plain("q", R"(,"layerId":"nowhere")"),
                                             a1 + "," + b0))),
            R"(<mxCell id="0"></mxCell>)"
            R"(<mxCell id="2" value="B" style="locked=1;visible=0;" parent="0"></mxCell>)"
            R"(<mxCell id="1" value="A" style="visible=0;" parent="0"></mxCell>)"
            R"(<mxCell id="o" style="gliffyId=o;" parent="2"><mxGeometry as="geometry" )"
            R"(width="10" height="10"></mxGeometry></mxCell>)"
            R"(<mxCell id="p" style="gliffyId=p;" parent="1"><mxGeometry as="geometry" )"
            R"(width="10" height="10"></mxGeometry></mxCell>)"
            R"(<mxCell id="q" style="gliffyId=q;" parent="2"><mxGeometry as="geometry" )"
            R"(width="10" height="10"></mxGeometry></mxCell>)");
}

// Every text that follows `marker` up to `end`, in document order.
std::vector<std::string> textsAfter(const std::string& xml, const std::string& marker, char end) {
  std::vector<std::string> texts;
  // The search goes on one character after the last match, so it cannot find the same place twice.
  for (size_t at = xml.find(marker); at != std::string::npos; at = xml.find(marker, at + 1)) {
    size_t start = at + marker.size();
    // Without an end character, find returns npos, the length becomes very large, and substr takes
    // the rest of the text.
    texts.push_back(xml.substr(start, xml.find(end, start) - start));
  }
  return texts;
}

std::vector<std::string> cellIDs(const std::string& xml) {
  // This relies on id being the first attribute of a cell.
  return textsAfter(xml, "<mxCell id=\"", '"');
}

TEST(Pipeline, TopLevelObjectsSortByOrder) {
  struct Case {
    std::vector<std::string> orders;
    // Numbers compare by value, so 9 comes before 10 and 0x1p3, which is 8, before 1e1, which is
    // 10. Words compare as text, an empty order goes last, and nan and Inf keep the places they
    // had.
    std::vector<std::string> expected;  // ids are the orders, "none" for an empty one
  } cases[] = {
      {{"10", "9", "", "2"}, {"2", "9", "10", "none"}},
      {{"b", "a", "10"}, {"10", "a", "b"}},
      {{"1e1", "0x1p3", "1_0", "nan", "Inf"}, {"0x1p3", "1e1", "1_0", "nan", "Inf"}},
  };
  for (const auto& c : cases) {
    std::string objects;
    for (const auto& order : c.orders) {
      if (!objects.empty()) objects += ",";
      // The order doubles as the id, so the orders in one case must differ; a repeated id would be
      // renumbered.
      objects += plain(order.empty() ? "none" : order, R"(,"order":")" + order + "\"");
    }
    auto ids = cellIDs(convertDocument(stageWith(objects)));
    // The first two cells are the root and the default layer. Skipping them below needs at least
    // two entries.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(ids.begin() + 2, ids.end()), c.expected) << objects;
  }
}

// The gliffyId pieces of the written cells, in cell order.
std::vector<std::string> gliffyIDs(const std::string& xml) {
  // This piece keeps the object's own id even when its cell was given another number.
  return textsAfter(xml, "gliffyId=", ';');
}

TEST(Pipeline, ChildrenOfGroupsSelectionsAndLinesAreCollected) {
  // Starts at AA, a child two groups deep, and ends at C, the child of a shape. It shows whether
  // both can be found as terminals.
  const std::string line = R"({"id":"E","graphic":{"type":"Line"},"constraints":{)"
                           R"("startConstraint":{"StartPositionConstraint":{"nodeId":"AA"}},)"
                           R"("endConstraint":{"EndPositionConstraint":{"nodeId":"C"}}}})";
  std::string xml = convertDocument(stageWith(
      R"({"id":"G","width":50,"height":50,"children":[)" +
      plain("A", R"(,"children":[)" + plain("AA") + "]") + "]}," +
      R"({"id":"SEL","uid":"default.selection","children":[)" + plain("SC") + "]}," +
      R"({"id":"L","uid":"com.gliffy.shape.basic.basic_v1.default.line","graphic":{"type":"Line"},)"
      R"("children":[)" +
      plain("LC") + "]}," +
      R"({"id":"S","uid":"com.gliffy.shape.basic.basic_v1.default.rectangle","width":5,"height":5,)"
      R"("children":[)" +
      plain("C") + "]}," + line));
  // Each child stands right after its parent, under the parent's cell; the
  // shape's child gets no cell, so the line's end glued to it stays free.
  EXPECT_EQ(cellIDs(xml),
            (std::vector<std::string>{"0", "1", "G", "A", "AA", "SEL", "SC", "L", "LC", "S", "E"}))
      << xml;
  // A has a child and so is a group and a vertex itself. The last fragment closes the tag right
  // after the source, which proves that E has no target.
  for (const char* childOf : {R"(id="A" style="group;gliffyId=A;" vertex="1" parent="G")",
                              R"(id="AA" style="gliffyId=AA;" parent="A")",
                              R"(id="SC" style="gliffyId=SC;" parent="SEL")",
                              R"(id="LC" style="gliffyId=LC;" parent="L")",
                              R"(id="E" style="gliffyId=E;" parent="1" source="AA">)"}) {
    // The whole XML is printed on a failure, since a missing fragment alone does not show what was
    // written instead.
    EXPECT_NE(xml.find(childOf), std::string::npos) << childOf << "\n" << xml;
  }
}

TEST(Pipeline, ChildListsImportSortedButLanesKeepOrReverseTheirOrder) {
  // A stands first in the list but has the higher order, so B is expected before it. AA moves
  // along with its parent A.
  const std::string group = R"({"id":"G","width":50,"height":50,"children":[)" +
                            plain("A", R"(,"order":"2","children":[)" + plain("AA") + "]") + "," +
                            plain("B", R"(,"order":"1")") + "]}";
  // The lanes have the orders 3, 1 and 2, so sorting would give Y, Z, X, which neither case
  // expects. H, the first child, gets no cell among the lanes.
  auto pool = [](const std::string& rotation) {
    return R"({"id":"W","uid":"com.gliffy.shape.swimlanes.swimlanes_v1.default.horizontal_pool",)"
           R"("width":100,"height":100,"rotation":)" +
           rotation + R"(,"children":[)" + plain("H", R"(,"order":"0")") + "," +
           plain("X", R"(,"order":"3")") + "," + plain("Y", R"(,"order":"1")") + "," +
           plain("Z", R"(,"order":"2")") + "]}";
  };
  const struct {
    std::string rotation;
    // In list order without rotation, reversed at 90 degrees.
    std::vector<std::string> lanes;
  } cases[] = {{"0", {"X", "Y", "Z"}}, {"90", {"Z", "Y", "X"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    // The sorted group comes first in both cases, so that one document shows the two treatments
    // side by side.
    std::vector<std::string> expected = {"G", "B", "A", "AA", "W"};
    expected.insert(expected.end(), c.lanes.begin(), c.lanes.end());
    EXPECT_EQ(gliffyIDs(convertDocument(stageWith(group + "," + pool(c.rotation)))), expected);
  }
}

TEST(Pipeline, LinesFindTheirTerminalsThroughTheirConstraints) {
  // The node ids are pasted in as raw JSON, so that a caller can pass a quoted string or a bare
  // number.
  auto line = [](const std::string& id, const std::string& start, const std::string& end) {
    return R"({"id":")" + id +
           R"(","graphic":{"type":"Line"},"constraints":{"startConstraint":{"StartPositionConstraint":{"nodeId":)" +
           start + R"(}},"endConstraint":{"EndPositionConstraint":{"nodeId":)" + end + "}}}}";
  };
  std::string xml = convertDocument(
      stageWith(plain("S") + "," + R"({"id":7,"width":5,"height":5})" + "," +
                line("L1", R"("S")", "7") + "," + line("L2", R"("L1")", R"("missing")")));
  // The object's id is the number 7 in the JSON, and the target is still found and written as
  // text.
  EXPECT_NE(xml.find(R"(<mxCell id="L1" style="gliffyId=L1;" parent="1" source="S" target="7">)"),
            std::string::npos)
      << xml;
  // L2 starts at another line and ends at an id that no object has, so it gets neither source nor
  // target.
  EXPECT_NE(xml.find(R"(<mxCell id="L2" style="gliffyId=L2;" parent="1">)"), std::string::npos)
      << xml;
}

// An empty node id finds the last object without id, whose cell is numbered
// when the import reaches it: a line imported before it names no source,
// a line imported after it names the number.
TEST(Pipeline, LinesGluedByAnEmptyNodeIdSeeTheNumberOnlyOnceGiven) {
  auto line = [](const std::string& id, int order) {
    return R"({"id":")" + id + R"(","order":)" + std::to_string(order) +
           R"(,"graphic":{"type":"Line"},"constraints":{"startConstraint":{"StartPositionConstraint":{"nodeId":""}},"endConstraint":{"EndPositionConstraint":{"nodeId":"A"}}}})";
  };
  // By order the import runs L, the object without id, A, M. Only M comes after the number has
  // been given. The ends at A work for both lines, although A is imported after L.
  std::string xml =
      convertDocument(stageWith(line("L", 1) + R"(,{"order":2,"width":1,"height":1},)" +
                                plain("A", R"(,"order":3)") + "," + line("M", 4)));
  EXPECT_NE(xml.find(R"(<mxCell id="L" style="gliffyId=L;" parent="1" target="A">)"),
            std::string::npos)
      << xml;
  // The default layer has taken 1, so the first free number is 2. The gliffyId piece stays empty,
  // because the object itself has no id.
  EXPECT_NE(xml.find(R"(<mxCell id="2" style="gliffyId=;" parent="1">)"), std::string::npos) << xml;
  EXPECT_NE(xml.find(R"(<mxCell id="M" style="gliffyId=M;" parent="1" source="2" target="A">)"),
            std::string::npos)
      << xml;
}

// Enough objects that they convert on several threads and their lines are
// routed there, grouped by the store their cells came from: every line is
// connected and routed once, to the terminals it names.
TEST(Pipeline, ManyLinesAreEachConnectedAndRoutedOnce) {
  constexpr int kShapes = 6000;
  constexpr int kLines = 3000;
  std::string objects;
  for (int i = 0; i < kShapes; ++i) {
    objects += plain(std::string("S") += std::to_string(i));
    // The comma can always follow, since the lines come after the shapes.
    objects += ',';
  }
  auto endOf = [](int j) { return (j * 7919 + 13) % kShapes; };
  for (int j = 0; j < kLines; ++j) {
    objects += R"({"id":"L)" + std::to_string(j) +
               R"(","graphic":{"type":"Line","Line":{"controlPath":[[0,0],[10,5],[20,20]]}},)"
               R"("constraints":{"startConstraint":{"StartPositionConstraint":{"nodeId":"S)" +
               std::to_string(j) +
               R"(","px":1,"py":0}},"endConstraint":{"EndPositionConstraint":{"nodeId":"S)" +
               std::to_string(endOf(j)) + R"(","px":0,"py":1}}}})";
    if (j + 1 < kLines) objects += ",";
  }
  std::string xml = convertDocument(stageWith(objects));
  for (int j = 0; j < kLines; ++j) {
    const std::string id = std::to_string(j);
    // The semicolon that follows the id matters: without it, L1 would also match L10.
    std::string cell = "gliffyId=L";
    cell += id;
    // The start constraint's px 1 and py 0 become the exit values, the end constraint's 0 and 1
    // the entry values.
    cell += R"(;exitX=1;exitY=0;exitPerimeter=0;entryX=0;entryY=1;entryPerimeter=0;" edge="1" )";
    cell += R"(parent="1" source="S)";
    cell += id;
    cell += R"(" target="S)";
    cell += std::to_string(endOf(j));
    // The first control point is (0, 0), and since zeros are left out it is written as an empty
    // mxPoint.
    cell += R"("><mxGeometry as="geometry" relative="1"><Array as="points"><mxPoint></mxPoint>)";
    cell += R"(<mxPoint x="10" y="5"></mxPoint><mxPoint x="20" y="20"></mxPoint></Array>)";
    ASSERT_NE(xml.find(cell), std::string::npos) << cell;
  }
  size_t routes = 0;
  for (size_t at = 0; (at = xml.find("exitPerimeter=0;", at)) != std::string::npos; ++at) ++routes;
  // Each line was found at least once above, so an exact total rules out one that was routed
  // twice.
  EXPECT_EQ(routes, size_t{kLines});
}

TEST(Pipeline, ObjectIdsThatAreTakenAreRenumbered) {
  // Objects 0 and 1 would share the ids of the root and the default layer;
  // generated ids skip every id an object will claim ("2").
  const std::string line =
      R"({"id":"L","graphic":{"type":"Line"},"constraints":{"startConstraint":{"StartPositionConstraint":{"nodeId":0}}}})";
  std::string xml = convertDocument(stageWith(
      R"({"id":0,"width":1,"height":1},{"id":1,"width":1,"height":1},{"id":2,"width":1,"height":1},)" +
      line + R"(,{"id":2,"width":1,"height":1},{"width":1,"height":1})"));
  // In list order: 0 becomes 3, 1 becomes 4, the first 2 keeps its id, the second becomes 5, and
  // the object without id gets 6.
  EXPECT_EQ(cellIDs(xml), (std::vector<std::string>{"0", "1", "3", "4", "2", "L", "5", "6"}))
      << xml;
  EXPECT_NE(xml.find(R"(<mxCell id="3" style="gliffyId=0;")"), std::string::npos) << xml;
  // The line names node 0, and its source is the number that object's cell was given, not the id
  // in the document.
  EXPECT_NE(xml.find(R"(<mxCell id="L" style="gliffyId=L;" parent="1" source="3">)"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find(R"(<mxCell id="6" style="gliffyId=;")"), std::string::npos) << xml;
}

// Enough trees that they convert on several threads: the ids are still
// claimed in document order, and the last object with a shared id is the
// one a line finds.
TEST(Pipeline, ManyTreesClaimTheirIdsInDocumentOrder) {
  // Each group and its only child have the id D, which makes 40000 objects that claim the same
  // one.
  constexpr int kGroups = 20000;
  std::string objects;
  for (int i = 0; i < kGroups; ++i)
    objects += R"({"id":"D","width":5,"height":5,"children":[)" + plain("D") + "]},";
  objects +=
      R"({"id":"L","graphic":{"type":"Line"},"constraints":{"startConstraint":{"StartPositionConstraint":{"nodeId":"D"}}}})";
  std::string xml = convertDocument(stageWith(objects));

  // The first group keeps "D"; every later object is numbered in turn from 2.
  std::vector<std::string> expected = {"0", "1", "D"};
  // Counting from 0 in document order, object k gets the number k + 1: the first group's child is
  // 2 and the last child 40000.
  for (int k = 1; k < 2 * kGroups; ++k) expected.push_back(std::to_string(k + 1));
  expected.push_back("L");
  EXPECT_EQ(cellIDs(xml), expected);
  const std::string last = std::to_string(2 * kGroups);
  // The last group comes just before its child and so has the number one below it, 39999.
  const std::string lastGroup = std::to_string(2 * kGroups - 1);
  for (const std::string& cell :
       {R"(<mxCell id=")" + last + R"(" style="gliffyId=D;" parent=")" + lastGroup + R"(">)",
        R"(<mxCell id="L" style="gliffyId=L;" parent="1" source=")" + last + R"(">)"}) {
    EXPECT_NE(xml.find(cell), std::string::npos) << cell;
  }
}

// Enough trees that they import on several threads: cells without id are
// numbered in list order, a child names its parent by the parent's number,
// and a line glued by an empty node id names the last object without id
// only when imported after it.
TEST(Pipeline, ManyTreesNumberTheirCellsInListOrder) {
  constexpr int kGroups = 5000;
  // The line is used twice, as the first object and, renamed, as the last, so it is imported both
  // before and after the cells are numbered.
  const std::string glued =
      R"({"id":"L","graphic":{"type":"Line"},"constraints":{"startConstraint":{"StartPositionConstraint":{"nodeId":""}}}})";
  std::string objects = glued;
  std::vector<std::string> ids = {"0", "1", "L"};
  std::vector<std::string> children;  // the expected cell of each child
  // The number expected for the next object without id; 0 and 1 belong to the root and the layer.
  // 1667 groups and 1000 children have no id, so the numbers run from 2 to 2668.
  int next = 2;
  for (int k = 0; k < kGroups; ++k) {
    // The two steps of 3 and 5 mix the trees: both without id at k = 0, only the group at 3, only
    // the child at 5, neither at 1.
    const bool groupHasID = k % 3 != 0;
    const bool childHasID = k % 5 != 0;
    const std::string group = (groupHasID ? std::string("G") : std::string()) +=
        std::to_string(groupHasID ? k : next++);
    // This must come after the group's line, since both draw from next and a parent is numbered
    // before its child. For k = 0 the group gets 2 and the child 3.
    const std::string child = (childHasID ? std::string("C") : std::string()) +=
        std::to_string(childHasID ? k : next++);
    objects += ",{";
    if (groupHasID) objects += R"("id":")" + group + R"(",)";
    objects += R"("width":5,"height":5,"children":[{)";
    if (childHasID) objects += R"("id":")" + child + R"(",)";
    objects += R"("width":1,"height":1}]})";
    ids.push_back(group);
    ids.push_back(child);
    // Only 11 children are looked up in the XML, since each search scans a long text. The list of
    // ids covers the rest.
    if (k % 499 == 0) {
      std::string cell = R"(<mxCell id=")";
      cell += child;
      cell += R"(" style="gliffyId=)";
      // A child without id has a number as its cell id but an empty gliffyId piece.
      if (childHasID) cell += child;
      cell += R"(;" parent=")";
      cell += group;
      cell += R"(">)";
      children.push_back(cell);
    }
  }
  // The last object without id is the child of group 4995.
  const std::string lastWithoutID = std::to_string(next - 1);
  std::string second = glued;
  // The three characters are the letter with both its quotes, so the type Line does not match.
  second.replace(second.find(R"("L")"), 3, R"("M")");
  objects += "," + second;
  ids.push_back("M");

  std::string xml = convertDocument(stageWith(objects));
  EXPECT_EQ(cellIDs(xml), ids);
  for (const std::string& cell : children) EXPECT_NE(xml.find(cell), std::string::npos) << cell;
  // L was imported before any number was given, so the tag closes without a source.
  EXPECT_NE(xml.find(R"(<mxCell id="L" style="gliffyId=L;" parent="1">)"), std::string::npos);
  std::string lineM = R"(<mxCell id="M" style="gliffyId=M;" parent="1" source=")";
  lineM += lastWithoutID;
  lineM += R"(">)";
  EXPECT_NE(xml.find(lineM), std::string::npos) << lineM;
}

TEST(Pipeline, LayerCellsSkipObjectIds) {
  const std::string layers =
      R"({"guid":"a","order":0,"name":"A"},{"guid":"b","order":1,"name":"B"})";
  std::string xml = convertDocument(stageWith(plain("2") + "," + plain("3"), layers));
  // The first layer takes 1. The second would be 2, but the objects claim 2 and 3, so it becomes
  // 4.
  EXPECT_EQ(cellIDs(xml), (std::vector<std::string>{"0", "1", "4", "2", "3"})) << xml;
}

TEST(Pipeline, DrawingIsMovedToTheOrigin) {
  // The smallest x is 40 and the smallest y 50, taken from different objects. So a moves to (60,
  // 0) and b to (0, 30), and the zeros are left out.
  std::string xml = convertDocument(
      stageWith(plain("a", R"(,"x":100,"y":50)") + "," + plain("b", R"(,"x":40,"y":80)")));
  EXPECT_NE(
      xml.find(
          R"(id="a" style="gliffyId=a;" parent="1"><mxGeometry as="geometry" x="60" width="10")"),
      std::string::npos)
      << xml;
  EXPECT_NE(
      xml.find(
          R"(id="b" style="gliffyId=b;" parent="1"><mxGeometry as="geometry" y="30" width="10")"),
      std::string::npos)
      << xml;
}

TEST(Pipeline, GraphXMLIsRepeatable) {
  // The object stands at x = 3, so the drawing has to be moved to the origin, and a second call
  // must still give the same text.
  auto converter = NewGliffyDiagramConverter(stageWith(plain("a", R"(,"x":3)")));
  ASSERT_TRUE(converter);
  auto first = (*converter)->GraphXML();
  auto second = (*converter)->GraphXML();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
}

// Groups nested through children, `levels` JSON arrays and objects deep.
std::string nestedDocument(int levels) {
  // {"stage":{"objects":[ ... ]}} takes three levels; each object with its
  // children array takes two more; the innermost object one.
  std::string open, close;
  // Counts the levels opened so far. The result is right only for 4 levels or more, since the
  // frame and the innermost object alone take that many.
  int depth = 3;
  open = R"({"stage":{"objects":[)";
  close = "]}}";
  std::string inner;
  int objects = 0;
  // Stops one or two levels short of the goal. For 10000 it ends at 9999 and the empty object adds
  // one; for 10001 it also ends at 9999 and the object with an empty array adds two.
  while (depth + 2 < levels) {
    open += R"({"children":[)";
    close = "]}" + close;
    depth += 2;
    ++objects;
  }
  // One more object closes the chain; an extra empty array evens the count.
  inner = depth + 1 == levels ? "{}" : R"({"a":[]})";
  (void)objects;
  return open + inner + close;
}

TEST(Pipeline, DeeplyNestedDocumentConvertsOnADefaultStack) {
  // The two documents differ by a single level and stand on either side of the limit: 10000 levels
  // convert, 10001 are refused.
  std::string deep = nestedDocument(10000);
  std::string tooDeep = nestedDocument(10001);
  std::string deepXML, tooDeepXML;
  // A new thread runs with the default stack size, whatever the test's main thread was given. The
  // strings are captured by reference, so they may be read only after the join.
  std::thread([&] {
    deepXML = convertDocument(deep);
    tooDeepXML = convertDocument(tooDeep);
  }).join();
  // Searching backwards from position 0 can only match at the start, which makes this a test of
  // the prefix.
  EXPECT_EQ(deepXML.rfind("<mxfile>", 0), 0u) << deepXML.substr(0, 200);
  // convertDocument returns a failure as text, so the refusal shows up as an error message and not
  // as a crash.
  EXPECT_EQ(tooDeepXML.rfind("error: ", 0), 0u) << tooDeepXML.substr(0, 200);
}

}  // namespace
}  // namespace wendlow

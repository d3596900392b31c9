/*
 * Checks the XML text that a graph turns into, mostly by comparing whole strings, so the order of
 * attributes, what is left out and the form of numbers are all part of what is fixed here. The
 * first tests build cells, call ToXML and compare the result with literals. The later ones write
 * one model twice, on one thread and on several, and take the single-threaded text as the
 * reference. Texts with awkward characters and sudden jumps in size are used to strain the joins
 * between ranges and the growth of the output.
 */
#include "wendlow/mxgraph/xml_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wendlow/mxgraph/mx_graph.h"

namespace wendlow {
namespace {

// This is the opening tag for empty style and background, both switches off and a page size of 0,
// which selects 850 by 1100. It has to change along with the writer's defaults, since many tests
// compare against it.
constexpr const char* kModelStart =
    "<mxGraphModel gridSize=\"10\" connect=\"1\" arrows=\"1\" fold=\"1\" page=\"1\" "
    "pageScale=\"1\" pageWidth=\"850\" pageHeight=\"1100\" tooltips=\"1\">";
// The root cell has no parent, and an empty parent is left out instead of being written as an
// empty attribute.
constexpr const char* kFreshRoot =
    "<root><mxCell id=\"0\"></mxCell><mxCell id=\"1\" parent=\"0\"></mxCell>";

// A missing result is recorded as a failure but does not stop the test; the caller then goes on
// with an empty string.
std::string xmlOf(MxGraph& graph) {
  auto xml = graph.ToXML("", "", false, false, 0, 0);
  EXPECT_TRUE(xml.has_value());
  return xml.value_or("");
}

// The text written for the cells added after the two fresh ones.
std::string addedCellsOf(MxGraph& graph) {
  std::string xml = xmlOf(graph);
  // What stands before the added cells is known in full, so it is checked here once and cut away,
  // and the tests need to spell out only their own cells.
  std::string prefix = std::string(kModelStart) + kFreshRoot;
  std::string suffix = "</root></mxGraphModel>";
  EXPECT_EQ(xml.compare(0, prefix.size(), prefix), 0) << xml;
  EXPECT_GE(xml.size(), prefix.size() + suffix.size());
  return xml.substr(prefix.size(), xml.size() - prefix.size() - suffix.size());
}

MxGeometry box(double x, double y, double width, double height) {
  MxGeometry geo;
  geo.X = x;
  geo.Y = y;
  geo.Width = width;
  geo.Height = height;
  return geo;
}

// The cell is not in the model yet. Because it already has an id, AddCell will keep that id and
// supply just the parent.
MxCell* cellWithGeometry(MxGraph& graph, std::string id, MxGeometry geo) {
  MxCell* cell = graph.NewCell();
  cell->ID = std::move(id);
  cell->Geometry = std::move(geo);
  return cell;
}

// Covers a labelled layer, a vertex, an edge with waypoints and a cell with a user object in one
// document, so it also fixes the order in which these parts are nested.
TEST(ToXML, WorkedExample) {
  MxGraph graph;
  graph.Model.Cells[1]->Value = "Layer 0";

  MxCell* vertex = graph.NewCell();
  vertex->ID = "5";
  vertex->Value = "<b>A</b>";
  vertex->Style = "rounded=1;";
  vertex->Vertex = true;
  // The zero y is left out of the expected text, while 10.5 is written as it stands.
  vertex->Geometry = box(10.5, 0, 100, 50);
  graph.AddCell(vertex, nullptr);

  MxCell* edge = graph.NewCell();
  edge->ID = "6";
  edge->Style = "endArrow=block;";
  edge->Edge = true;
  edge->Source = "5";
  MxGeometry edgeGeo;
  setRelative(&edgeGeo);
  // Points and geometries use different number forms. A point gets the shortest text that reads
  // back exactly, hence 0.30000000000000004 and 1e+06, whereas a geometry is rounded to four
  // decimals and never uses an exponent in these tests.
  edgeGeo.Points =
      MxPointArray{.As = "", .Points = {MxPoint{60.25, 75, ""}, MxPoint{0.1 + 0.2, 1000000, ""}}};
  // With As empty, the end point is still written with as="sourcePoint", and its zero x is left
  // out.
  edgeGeo.SourcePoint = MxPoint{0, 20, ""};
  edge->Geometry = edgeGeo;
  graph.AddCell(edge, nullptr);

  MxCell* linked = graph.NewCell();
  linked->ID = "8";
  linked->Value = "A";
  linked->Vertex = true;
  linked->Geometry = box(5, 5, 20, 20);
  // A user object wraps the cell's own element: label and tooltip go on the outside, the id stays
  // inside, and the empty link is not written.
  linked->userObject =
      std::make_unique<UserObject>(UserObject{.Label = "A", .Link = "", .Tooltip = "T & U"});
  graph.AddCell(linked, nullptr);

  const std::string expected =
      "<mxGraphModel style=\"default-style2\" background=\"#FFFFFF\" grid=\"1\" gridSize=\"10\" "
      "connect=\"1\" arrows=\"1\" fold=\"1\" page=\"1\" pageScale=\"1\" pageWidth=\"1200\" "
      "pageHeight=\"900\" tooltips=\"1\">"
      "<root><mxCell id=\"0\"></mxCell><mxCell id=\"1\" value=\"Layer 0\" parent=\"0\"></mxCell>"
      "<mxCell id=\"5\" value=\"&lt;b&gt;A&lt;/b&gt;\" style=\"rounded=1;\" vertex=\"1\" "
      "parent=\"1\"><mxGeometry as=\"geometry\" x=\"10.5\" width=\"100\" "
      "height=\"50\"></mxGeometry></mxCell>"
      "<mxCell id=\"6\" style=\"endArrow=block;\" edge=\"1\" parent=\"1\" source=\"5\">"
      "<mxGeometry as=\"geometry\" relative=\"1\">"
      "<Array as=\"points\"><mxPoint x=\"60.25\" y=\"75\"></mxPoint>"
      "<mxPoint x=\"0.30000000000000004\" y=\"1e+06\"></mxPoint></Array>"
      "<mxPoint y=\"20\" as=\"sourcePoint\"></mxPoint></mxGeometry></mxCell>"
      "<UserObject label=\"A\" tooltip=\"T &amp; U\"><mxCell id=\"8\" value=\"A\" vertex=\"1\" "
      "parent=\"1\"><mxGeometry as=\"geometry\" x=\"5\" y=\"5\" width=\"20\" "
      "height=\"20\"></mxGeometry></mxCell></UserObject>"
      "</root></mxGraphModel>";
  auto xml = graph.ToXML("default-style2", "#FFFFFF", true, false, 1200, 900);
  ASSERT_TRUE(xml.has_value());
  EXPECT_EQ(*xml, expected);
  // Writing again gives the same text.
  EXPECT_EQ(graph.ToXML("default-style2", "#FFFFFF", true, false, 1200, 900).value_or(""),
            expected);
}

TEST(ToXML, FreshGraph) {
  MxGraph graph;
  EXPECT_EQ(xmlOf(graph), std::string(kModelStart) + kFreshRoot + "</root></mxGraphModel>");
}

TEST(ToXML, ModelAttributes) {
  // Page sizes are cut toward zero, so 1200.9 gives 1200 and −3.7 gives −3. Zero is tested before
  // cutting: an exact 0 or −0 selects the default page size, but 0.5 becomes 0 only afterwards and
  // the attribute disappears. A value too large for 64 bits, such as 1e30, ends at the largest
  // integer.
  const struct {
    bool grid, guides;
    double width, height;
    const char* flags;  // the text between gridSize and connect, and the page size
    const char* page;
  } cases[] = {
      {false, false, 1200.9, 900.2, "", " pageWidth=\"1200\" pageHeight=\"900\""},
      {false, false, 0.5, 0.99, "", ""},  // truncated to 0 and left out
      {false, false, 0, -0.0, "", " pageWidth=\"850\" pageHeight=\"1100\""},
      {false, false, -3.7, 1e30, "", " pageWidth=\"-3\" pageHeight=\"9223372036854775807\""},
      {true, true, 1200, 900, " guides=\"1\"", " pageWidth=\"1200\" pageHeight=\"900\""},
  };
  for (const auto& c : cases) {
    // A new graph is needed for each case, because grid and guides would otherwise stay on from an
    // earlier one.
    MxGraph graph;
    auto xml = graph.ToXML("", "", c.grid, c.guides, c.width, c.height);
    ASSERT_TRUE(xml.has_value());
    std::string expected = std::string("<mxGraphModel") + (c.grid ? " grid=\"1\"" : "") +
                           " gridSize=\"10\"" + c.flags +
                           " connect=\"1\" arrows=\"1\" fold=\"1\" page=\"1\" pageScale=\"1\"" +
                           c.page + " tooltips=\"1\">";
    // The first closing bracket ends the opening tag, so this compares the model's attributes
    // alone and leaves the cells out.
    EXPECT_EQ(xml->substr(0, xml->find('>') + 1), expected) << c.width << " " << c.height;
  }
}

// The switches are stored in the model and a later false does not clear them, so the text can
// depend on earlier calls on the same graph.
TEST(ToXML, GridAndGuidesStayOnOnceSet) {
  MxGraph graph;
  ASSERT_TRUE(graph.ToXML("", "", true, true, 0, 0).has_value());
  std::string xml = graph.ToXML("", "", false, false, 0, 0).value_or("");
  EXPECT_NE(xml.find(" grid=\"1\" gridSize=\"10\" guides=\"1\" connect"), std::string::npos) << xml;
}

TEST(ToXML, CellAttributesAndOmissions) {
  MxGraph graph;
  MxCell* full = graph.NewCell();
  full->ID = std::string("e");  // a literal: GCC 12 warns falsely (-Wrestrict)
  full->Value = "v";
  full->Style = "s;";
  full->Vertex = true;
  full->Edge = true;
  full->Source = "a";
  full->Target = "b";
  graph.AddCell(full, nullptr);
  // Pushing into the list directly goes around AddCell, so no number and no parent are assigned.
  // The id attribute is the exception to leaving out empty values.
  graph.Model.Cells.push_back(graph.NewCell());  // no id at all: id="" still written
  MxCell* bare = graph.NewCell();
  bare->ID = "u";
  // An empty user object has no attribute to write, yet its presence alone is enough for the
  // wrapping element.
  bare->userObject = std::make_unique<UserObject>();
  graph.Model.Cells.push_back(bare);
  EXPECT_EQ(addedCellsOf(graph),
            "<mxCell id=\"e\" value=\"v\" style=\"s;\" vertex=\"1\" edge=\"1\" parent=\"1\" "
            "source=\"a\" target=\"b\"></mxCell>"
            "<mxCell id=\"\"></mxCell>"
            "<UserObject><mxCell id=\"u\"></mxCell></UserObject>");
}

TEST(ToXML, GeometryAndPoints) {
  // A geometry's own As replaces the usual "geometry".
  MxGeometry withAs;
  withAs.As = "alternateBounds";
  // An array without entries is not written at all, but one whose single entry is absent still
  // gives an empty Array element. The test is on the number of entries, not on the number of
  // points that are written.
  MxGeometry emptyArray;
  emptyArray.Points = MxPointArray{};
  MxGeometry onlyAbsent;
  onlyAbsent.Points = MxPointArray{};
  onlyAbsent.Points->Points.push_back(std::nullopt);
  // The point (0, 0) is present and so leaves an empty mxPoint, while the absent one between the
  // two leaves nothing.
  MxGeometry mixed;
  mixed.Points = MxPointArray{
      .As = "waypoints", .Points = {MxPoint{0, 0, ""}, std::nullopt, MxPoint{1e-05, -123456, "p"}}};
  // These values sit on the borders of the shortest form: 0.0001 keeps its decimals where 1e-05
  // takes an exponent, and 1234567 becomes 1.234567e+06. A coordinate of −0 equals zero and is
  // left out.
  MxGeometry ends;
  ends.SourcePoint = MxPoint{0.0001, 1234567, ""};
  ends.TargetPoint = MxPoint{-0.0, 0, ""};
  MxGeometry all;
  all.Points = MxPointArray{.As = "", .Points = {MxPoint{1, 2, ""}}};
  all.SourcePoint = MxPoint{3, 4, "start"};
  all.TargetPoint = MxPoint{5, 6, "end"};
  // In the first row zero is tested before rounding: −0.00001 is not zero, so the attribute is
  // written, and four decimals then turn it into "-0". The true −0 of the second row is omitted,
  // and its 1e7 is written with all its digits, unlike a point's coordinate.
  const struct {
    MxGeometry geo;
    const char* text;
  } cases[] = {
      {box(-0.00001, 0, 0, 0), "<mxGeometry as=\"geometry\" x=\"-0\"></mxGeometry>"},
      {box(-0.0, 0.33333, 2.00004, 1e7),
       "<mxGeometry as=\"geometry\" y=\"0.3333\" width=\"2\" height=\"10000000\"></mxGeometry>"},
      {withAs, "<mxGeometry as=\"alternateBounds\"></mxGeometry>"},
      {emptyArray, "<mxGeometry as=\"geometry\"></mxGeometry>"},
      {onlyAbsent, "<mxGeometry as=\"geometry\"><Array as=\"points\"></Array></mxGeometry>"},
      {mixed,
       "<mxGeometry as=\"geometry\"><Array as=\"waypoints\"><mxPoint></mxPoint>"
       "<mxPoint x=\"1e-05\" y=\"-123456\" as=\"p\"></mxPoint></Array></mxGeometry>"},
      {ends,
       "<mxGeometry as=\"geometry\"><mxPoint x=\"0.0001\" y=\"1.234567e+06\" as=\"sourcePoint\">"
       "</mxPoint><mxPoint as=\"targetPoint\"></mxPoint></mxGeometry>"},
      {all,
       "<mxGeometry as=\"geometry\"><Array as=\"points\"><mxPoint x=\"1\" y=\"2\"></mxPoint>"
       "</Array><mxPoint x=\"3\" y=\"4\" as=\"start\"></mxPoint>"
       "<mxPoint x=\"5\" y=\"6\" as=\"end\"></mxPoint></mxGeometry>"},
  };
  for (const auto& c : cases) {
    MxGraph graph;
    graph.AddCell(cellWithGeometry(graph, "g", c.geo), nullptr);
    EXPECT_EQ(addedCellsOf(graph),
              std::string("<mxCell id=\"g\" parent=\"1\">") + c.text + "</mxCell>");
  }
}

TEST(AppendEscapedAttribute, EntitiesAndReplacements) {
  // Several literals are split because a hexadecimal escape takes in all hexadecimal digits that
  // follow, so a "b" directly after it would become part of the number. The controls case gives
  // its length of 7 because it holds a zero byte.
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "Hello, world!", "Hello, world!"},
      {"entities", "a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&#34;e&#39;f"},
      {"whitespace", "a\tb\nc\rd", "a&#x9;b&#xA;c&#xD;d"},
      {"controls",
       std::string("a\x01"
                   "b\x1F"
                   "c\0d",
                   7),
       "a\uFFFDb\uFFFDc\uFFFDd"},
      {"delete kept",
       "a\x7F"
       "b",
       "a\x7F"
       "b"},
      {"non-ASCII kept", "caf\u00E9 \u20AC \U0001F600 \uFFFD \U0010FFFF",
       "caf\u00E9 \u20AC \U0001F600 \uFFFD \U0010FFFF"},
      {"non-characters",
       "a\xEF\xBF\xBE"
       "b\xEF\xBF\xBF"
       "c",
       "a\uFFFDb\uFFFDc"},
      {"stray bytes",
       "a\xFF"
       "b\x80"
       "c\xFE",
       "a\uFFFDb\uFFFDc\uFFFD"},
      {"overlong",
       "\xC0\xAF"
       "x\xE0\x80\xAF",
       "\uFFFD\uFFFDx\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated",
       "\xE2\x82"
       "x\xF0\x9F\x98",
       "\uFFFD\uFFFDx\uFFFD\uFFFD\uFFFD"},
      {"mixed run", "\u00E9&\xC3", "\u00E9&amp;\uFFFD"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    // The bracket stands for text already in the string: the function must append after it and
    // leave it alone, even when the value is empty.
    std::string out = "[";
    appendEscapedAttribute(out, c.in);
    EXPECT_EQ(out, "[" + c.out) << c.name;
  }
}

TEST(ToXML, EscapesEveryAttribute) {
  MxGraph graph;
  MxCell* cell = graph.NewCell();
  cell->ID = "<1>";
  cell->Value = "line\nbreak";
  cell->Style = "a='b';";
  cell->Source = "\"s\"";
  // The user object's attributes go through the same escaping as the cell's, including the
  // ampersand inside a link.
  cell->userObject =
      std::make_unique<UserObject>(UserObject{.Label = "&", .Link = "?a=1&b=2", .Tooltip = "\t"});
  graph.AddCell(cell, nullptr);
  EXPECT_EQ(addedCellsOf(graph),
            "<UserObject label=\"&amp;\" link=\"?a=1&amp;b=2\" tooltip=\"&#x9;\">"
            "<mxCell id=\"&lt;1&gt;\" value=\"line&#xA;break\" style=\"a=&#39;b&#39;;\" "
            "parent=\"1\" source=\"&#34;s&#34;\"></mxCell></UserObject>");
  auto xml = graph.ToXML("s\"", "<bg>", false, false, 0, 0);
  ASSERT_TRUE(xml.has_value());
  // The length 52 is that of the expected text, so the comparison stops right after the background
  // attribute.
  EXPECT_EQ(xml->substr(0, 52), "<mxGraphModel style=\"s&#34;\" background=\"&lt;bg&gt;\"");
}

// The room for the text is worked out from the first cells; cells after
// them that take far more (values of entities only) must still come out
// whole as the text is moved to larger room, several times over.
TEST(ToXML, LaterCellsFarLargerThanTheFirst) {
  MxGraph graph;
  std::string expected;
  for (int i = 0; i < 700; ++i) {
    // The first 600 cells are tiny and the last 100 hold over 20000 ampersands each, five bytes
    // apiece once escaped. That makes about 10 MB that the early cells give no hint of.
    const bool large = i >= 600;
    MxCell* cell = graph.NewCell();
    // The length differs from cell to cell, so a value that is cut, repeated or put in the wrong
    // place cannot match by chance.
    cell->Value = large ? std::string(20000 + i, '&') : std::string("v");
    graph.AddCell(cell, nullptr);
    std::string value = "v";
    if (large) {
      value.clear();
      for (int k = 0; k < 20000 + i; ++k) value += "&amp;";
    }
    // Numbering starts at 2 after the two fresh cells, hence i + 2.
    expected += "<mxCell id=\"" + std::to_string(i + 2) + "\" value=\"" + value +
                "\" parent=\"1\"></mxCell>";
  }
  EXPECT_EQ(addedCellsOf(graph), expected);
}

// Writing must stay linear in the number of cells.
TEST(ToXML, ManyCells) {
  MxGraph graph;
  // The last cell has i = 99999, so its id is 100001 and its x is 99999 · 0.5 = 49999.5. Only the
  // end of the text is compared, which is enough to show that the writer reached the last cell and
  // closed all elements.
  constexpr int kCells = 100000;
  for (int i = 0; i < kCells; ++i) {
    MxCell* cell = graph.NewCell();
    cell->Value = "label & more";
    cell->Style = "rounded=1;whiteSpace=wrap;html=1;";
    cell->Vertex = true;
    MxGeometry geo = box(i * 0.5, 20, 100, 40);
    geo.Points = MxPointArray{.As = "", .Points = {MxPoint{1.5, 2.25, ""}}};
    cell->Geometry = geo;
    graph.AddCell(cell, nullptr);
  }
  auto xml = graph.ToXML("", "", false, false, 0, 0);
  ASSERT_TRUE(xml.has_value());
  const std::string last =
      "<mxCell id=\"100001\" value=\"label &amp; more\" "
      "style=\"rounded=1;whiteSpace=wrap;html=1;\" "
      "vertex=\"1\" parent=\"1\"><mxGeometry as=\"geometry\" x=\"49999.5\" y=\"20\" width=\"100\" "
      "height=\"40\"><Array as=\"points\"><mxPoint x=\"1.5\" y=\"2.25\"></mxPoint></Array>"
      "</mxGeometry></mxCell></root></mxGraphModel>";
  ASSERT_GE(xml->size(), last.size());
  EXPECT_EQ(xml->substr(xml->size() - last.size()), last);
}

// Texts that the escaper treats each in its own way: entities, line breaks,
// characters outside the XML range, valid and invalid UTF-8 (stray, cut
// off, overlong, surrogate, beyond U+10FFFF, U+FFFE), and values long
// enough for the block scan with the odd byte near their ends.
const std::vector<std::string_view> kTrickyTexts = {
    "plain",
    "a & b < c > d \"e\" 'f'",
    "tab\there\nline\rret",
    "\x01\x1F control",
    "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
    "stray \x80 continuation",
    "cut off \xC3",
    "\xE2\x82",
    "overlong \xC0\xAF and \xE0\x80\xAF",
    "surrogate \xED\xA0\x80",
    "beyond \xF4\x90\x80\x80",
    "non-character \xEF\xBF\xBE\xEF\xBF\xBF",
    "sixteen bytes &&",
    "thirty-one bytes, then at end &",
    "a long value of plain text that runs past two blocks and ends cut \xF0\x9F\x98",
    "",
};

// A model whose cells carry the tricky texts in every attribute, turn by
// turn, with geometry, points and user objects on some of them, and empty
// places in the list.
void addTrickyCells(MxGraph& graph, int count) {
  // Numbering restarts at 0 in each call, so a second call on the same graph repeats the ids. The
  // tests that do this just compare two ways of writing the same model.
  for (int i = 0; i < count; ++i) {
    // The shift gives the attributes of one cell different texts. For i = 0 the value takes entry
    // 0, the style entry 1, the source entry 2 and the id ends with entry 3; all 16 entries come
    // round again after 16 cells.
    const auto text = [&](int shift) { return kTrickyTexts[(i + shift) % kTrickyTexts.size()]; };
    // AddCell ignores a null cell, so the empty place is pushed directly. As 97 is 6 · 16 + 1, the
    // empty places at 5, 102 and 199 each fall one further along in the table of texts.
    if (i % 97 == 5) {
      graph.Model.Cells.push_back(nullptr);
      continue;
    }
    MxCell* cell = graph.NewCell();
    cell->ID = "id" + std::to_string(i) + std::string(text(3));
    cell->Value = text(0);
    cell->Style = text(1);
    cell->Vertex = i % 2 == 0;
    cell->Edge = i % 2 == 1;
    cell->Source = text(2);
    if (i % 3 == 0) {
      // The numbers are awkward on purpose: products with rounding noise, a huge width, and a
      // height with more than four decimals.
      MxGeometry geo = box(i * 0.1, -i, 1e300, 12.34567);
      geo.Points =
          MxPointArray{.As = "", .Points = {MxPoint{0.1 + 0.2, i * 1e7, ""}, std::nullopt}};
      geo.TargetPoint = MxPoint{-0.0, 5, ""};
      cell->Geometry = geo;
    }
    if (i % 11 == 0) {
      // The texts are views, and a std::string is not made from a view implicitly, so the
      // conversion has to be spelled out.
      cell->userObject = std::make_unique<UserObject>(
          UserObject{.Label = std::string(text(4)), .Link = std::string(text(5)), .Tooltip = ""});
    }
    graph.AddCell(cell, nullptr);
  }
}

// Text before the model and room kept after it, as a file of several pages has.
constexpr std::string_view kBefore = "<mxfile><diagram name=\"x\">";
constexpr size_t kExtra = 19;

// Empty when the texts are the same, else where they first differ, with
// some bytes of each from there: the texts are too long to print whole.
std::string firstDifference(std::string_view got, std::string_view expected) {
  if (got == expected) return "";
  // If one text is the start of the other, at stops at the shorter length, and taking substr there
  // gives an empty string instead of throwing.
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) +
         ", first difference at " + std::to_string(at) + ": got \"" +
         std::string(got.substr(at, 60)) + "\", expected \"" +
         std::string(expected.substr(at, 60)) + "\"";
}

// The result begins with the same leading text as the threaded calls, so both can be compared
// whole, and damage to what stood before the model would show as well.
std::string oneThreadXml(const MxGraphModel& model) {
  std::string out(kBefore);
  writeGraphModelOnOneThread(out, model, kExtra);
  return out;
}

// Cut into ranges of few cells, with borders falling next to every kind of
// tricky text and empty place in turn, on as many threads as there are
// ranges and more, the threads must write what one does.
TEST(WriteGraphModel, OnThreadsSameAsOnOne) {
  MxGraph graph;
  addTrickyCells(graph, 3000);
  const std::string expected = oneThreadXml(graph.Model);
  // The three checks make sure that the reference really contains an entity, a replacement and an
  // escaped line break. Without them the comparison below could succeed on text that never reaches
  // those paths.
  ASSERT_NE(expected.find("&amp;"), std::string::npos);
  ASSERT_NE(expected.find("\xEF\xBF\xBD"), std::string::npos);
  ASSERT_NE(expected.find("&#xA;"), std::string::npos);
  // A range of one cell puts a border between all neighbours. At the other end, 5000 is more than
  // the 3002 entries of the list, so one range has to do while eight threads are allowed.
  const struct {
    unsigned threads;
    size_t cellsPerRange;
  } cases[] = {{1, 256}, {2, 1}, {3, 7}, {4, 16}, {8, 100}, {8, 5000}, {16, 3}};
  for (const auto& c : cases) {
    std::string out(kBefore);
    writeGraphModelOnThreads(out, graph.Model, kExtra, c.threads, c.cellsPerRange);
    EXPECT_EQ(firstDifference(out, expected), "")
        << c.threads << " threads, ranges of " << c.cellsPerRange;
    // The spare capacity must be there on return, so that a caller can append up to kExtra bytes
    // without the text being moved again.
    EXPECT_GE(out.capacity() - out.size(), kExtra);
  }
}

// The room is worked out from the first cells; when later ones take far
// more, the threads stop where it ends and go on in new room, as often as
// it takes.
TEST(WriteGraphModel, OnThreadsLaterCellsFarLargerThanTheFirst) {
  MxGraph graph;
  addTrickyCells(graph, 2000);
  for (int i = 0; i < 300; ++i) {
    MxCell* cell = graph.NewCell();
    // An escaped ampersand takes five bytes and a stray 80 is replaced by three, so the first two
    // cells need 15000 and 9003 bytes for their values. Uneven sizes make the place where the room
    // runs out fall differently among the ranges.
    cell->Value = std::string(3000 + i, i % 2 == 0 ? '&' : '\x80');
    graph.AddCell(cell, nullptr);
  }
  // Small cells follow the large ones again, so the text behind the last move to new room is
  // compared too.
  addTrickyCells(graph, 500);
  const std::string expected = oneThreadXml(graph.Model);
  for (const size_t cellsPerRange : {1, 9, 64}) {
    std::string out(kBefore);
    writeGraphModelOnThreads(out, graph.Model, kExtra, 4, cellsPerRange);
    EXPECT_EQ(firstDifference(out, expected), "") << "ranges of " << cellsPerRange;
  }
}

// A model large enough to be written on threads comes out as on one.
TEST(WriteGraphModel, LargeModelSameAsOnOneThread) {
  MxGraph graph;
  addTrickyCells(graph, 20000);
  std::string out(kBefore);
  // No thread count is passed here, so the function makes that choice itself; the calls above set
  // it by hand.
  writeGraphModel(out, graph.Model, kExtra);
  EXPECT_EQ(firstDifference(out, oneThreadXml(graph.Model)), "");
}

}  // namespace
}  // namespace wendlow

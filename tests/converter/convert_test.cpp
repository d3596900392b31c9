#include "wendlow/wendlow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/converter/test_support.h"

namespace wendlow {
namespace {

struct Page {
  std::string id;
  std::string title;
  std::string scene;  // the scene member's JSON, or "" for a page without one
};

// An object without graphic converts to a plain cell, enough to tell pages apart.
std::string plain(const std::string& id) {
  return R"({"id":")" + id + R"(","width":10,"height":10})";
}

// An SVG image drawn from the document's one embedded resource.
const std::string kSvg =
    R"({"id":"svg","width":4,"height":4,"graphic":{"type":"Svg","Svg":{"embeddedResourceId":7}}})";
const std::string kSvgStyle = "image=data:image/svg+xml,PHN2Zy8+;";

// A document drawn in pages: an empty stage, then the pages.
std::string paged(const std::vector<Page>& pages, const std::string& defaultPage) {
  std::string json = R"({"defaultPage":")" + defaultPage +
                     R"(","embeddedResources":{"resources":[{"id":7,"data":"<svg/>"}]},)"
                     R"("stage":{"objects":[]},"pages":[)";
  for (size_t i = 0; i < pages.size(); ++i) {
    const Page& p = pages[i];
    if (i > 0) json += ',';
    json += R"({"id":")" + p.id + R"(","title":")" + p.title + '"';
    if (!p.scene.empty()) json += R"(,"scene":)" + p.scene;
    json += '}';
  }
  return json + "]}";
}

Conversion convert(const std::string& json, bool allPages = false) {
  ConvertOptions options;
  options.allPages = allPages;
  auto result = Convert(json, options);
  if (!result) {
    ADD_FAILURE() << result.error().message;
    return {};
  }
  return *result;
}

// The <diagram> element of a one-diagram mxfile text.
std::string diagramOf(const std::string& xml) {
  const std::string open = "<mxfile>", close = "</mxfile>";
  if (!xml.starts_with(open) || !xml.ends_with(close)) return "not an mxfile: " + xml;
  return xml.substr(open.size(), xml.size() - open.size() - close.size());
}

size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// Three pages that differ in what they hold: objects with and without ids
// (numbered cells), layers and page settings, and no scene at all.
const std::vector<Page> kThreePages = {
    {"p1", "One",
     R"({"width":800,"height":600,"objects":[)" + plain("a") + "," + kSvg + "," +
         R"({"width":5,"height":5},{"width":6,"height":6}]})"},
    {"p2", "Two", ""},
    {"p3", "Three",
     R"({"background":"#EEEEEE","layers":[{"guid":"g","order":0,"name":"L","visible":true}],)"
     R"("objects":[)" +
         plain("b") + "," + kSvg + R"(,{"width":7,"height":7,"layerId":"g"}]})"},
};

const std::vector<Page> kTwoPages = {
    {"first", "First", R"({"objects":[)" + plain("x") + "]}"},
    {"second", "Second", R"({"objects":[)" + plain("y") + "," + plain("z") + "]}"},
};

TEST(Convert, PagedDocumentsConvertTheirDefaultPageAndSaySo) {
  testing::TranslationTableScope noTable(nullptr);
  struct Case {
    const std::vector<Page>* pages;
    std::string defaultPage;
    std::string warning;
    std::string object;  // an object of the converted page
  } cases[] = {
      {&kTwoPages, "", "only page 1 of 2 was converted", "x"},
      {&kTwoPages, "second", "only page 2 of 2 was converted", "z"},
      {&kThreePages, "p3", "only page 3 of 3 was converted", "b"},
      {&kThreePages, "p2", "only page 2 of 3 was converted", ""},
      {&kThreePages, "none such", "only page 1 of 3 was converted", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.defaultPage);
    const std::string json = paged(*c.pages, c.defaultPage);
    Conversion result = convert(json);
    EXPECT_EQ(result.warning, c.warning);
    // The text is the converter's, unchanged.
    EXPECT_EQ(result.xml, testing::convertDocument(json));
    if (!c.object.empty()) {
      EXPECT_NE(result.xml.find("id=\"" + c.object + '"'), std::string::npos) << result.xml;
    }
  }
}

// Every page, each diagram exactly the one that converting the document with
// that page as its default page writes.
TEST(Convert, AllPagesGivesOneDiagramPerPage) {
  testing::TranslationTableScope noTable(nullptr);
  struct Case {
    const std::vector<Page>* pages;
    std::string defaultPage;
  } cases[] = {
      {&kTwoPages, ""},     {&kTwoPages, "second"}, {&kThreePages, "p1"},
      {&kThreePages, "p2"}, {&kThreePages, "p3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pages->size()) + " pages, default " + c.defaultPage);
    Conversion all = convert(paged(*c.pages, c.defaultPage), true);
    EXPECT_EQ(all.warning, "");

    std::string expected = "<mxfile>";
    for (const Page& page : *c.pages) expected += diagramOf(convert(paged(*c.pages, page.id)).xml);
    expected += "</mxfile>";
    EXPECT_EQ(all.xml, expected);

    EXPECT_EQ(count(all.xml, "<diagram "), c.pages->size());
    EXPECT_EQ(count(all.xml, kSvgStyle), c.pages == &kThreePages ? 2u : 0u);
    size_t after = 0;
    for (const Page& page : *c.pages) {
      size_t at = all.xml.find("<diagram name=\"" + page.title + "\">", after);
      EXPECT_NE(at, std::string::npos) << page.title;
      after = at;
    }
  }

  // A page without a scene is an empty diagram, as when it is converted alone.
  Conversion all = convert(paged(kThreePages, ""), true);
  EXPECT_NE(
      all.xml.find(R"(<diagram name="Two"><mxGraphModel style="default-style2" gridSize="10" )"
                   R"(connect="1" arrows="1" fold="1" page="1" pageScale="1" )"
                   R"(pageWidth="1200" pageHeight="900" tooltips="1"><root>)"
                   R"(<mxCell id="0"></mxCell><mxCell id="1" parent="0"></mxCell></root>)"
                   R"(</mxGraphModel></diagram>)"),
      std::string::npos)
      << all.xml;
}

// Pages are chosen by position, so two pages that share an id both appear.
TEST(Convert, AllPagesKeepsPagesThatShareAnId) {
  testing::TranslationTableScope noTable(nullptr);
  const std::vector<Page> twins = {{"same", "A", R"({"objects":[)" + plain("fromA") + "]}"},
                                   {"same", "B", R"({"objects":[)" + plain("fromB") + "]}"}};
  Conversion all = convert(paged(twins, "same"), true);
  const size_t second = all.xml.find(R"(<diagram name="B">)");
  ASSERT_NE(second, std::string::npos) << all.xml;
  EXPECT_LT(all.xml.find(R"(id="fromA")"), second);
  EXPECT_GT(all.xml.find(R"(id="fromB")"), second);
}

// Without pages to drop there is no warning, and every page on request
// changes nothing.
TEST(Convert, OtherDocumentsAreConvertedAsBefore) {
  testing::TranslationTableScope noTable(nullptr);
  const std::string onePage = paged({kTwoPages[0]}, "");
  const std::string stageAndPages = R"({"stage":{"objects":[)" + plain("s") +
                                    R"(]},"pages":[{"id":"a","scene":{"objects":[)" + plain("p") +
                                    R"(]}},{"id":"b"}]})";
  const std::string stageOnly = R"({"stage":{"objects":[)" + plain("s") + "]}}";
  for (const std::string& json : {onePage, stageAndPages, stageOnly}) {
    SCOPED_TRACE(json);
    const std::string today = testing::convertDocument(json);
    for (bool allPages : {false, true}) {
      Conversion result = convert(json, allPages);
      EXPECT_EQ(result.xml, today);
      EXPECT_EQ(result.warning, "");
    }
  }
}

TEST(Convert, JsonThatIsNoDiagramIsRefused) {
  for (bool allPages : {false, true}) {
    ConvertOptions options;
    options.allPages = allPages;
    auto result = Convert(R"({"name":"app","version":"1.0.0","dependencies":{}})", options);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::NotADiagram);
    EXPECT_EQ(result.error().message,
              R"(not a Gliffy diagram: it has neither "stage" nor "pages")");
  }
}

}  // namespace
}  // namespace wendlow

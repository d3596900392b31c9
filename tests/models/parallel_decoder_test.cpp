// Decoding a text with its scenes' objects shared out over threads against
// decoding it on one thread: the same records, or both refuse the text,
// whatever the layout of the scenes and wherever the pieces are cut.

#include "wendlow/models/parallel_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

#include "bench/generated_diagram.h"
#include "tests/models/diagram_dump.h"
#include "wendlow/models/deferred_objects.h"
#include "wendlow/models/diagram_decoder.h"
#include "wendlow/models/fast_decoder.h"

namespace wendlow {
namespace {

using diagram_dump::dump;

// Decodes `json` shared out as `split` says and on one thread, with the
// records copying the texts and pointing into them; all must agree.
// Returns whether the text was taken.
bool sharedDecodesAsOneThread(const std::string& json, const DecodingSplit& split) {
  const auto alone = FastDecodeDiagramOnOneThread(json, 0, TextLifetime::Shorter);
  for (const TextLifetime lifetime : {TextLifetime::Shorter, TextLifetime::OutlivesRecords}) {
    const auto shared = DecodeDiagramOnThreads(json, 0, split, lifetime);
    EXPECT_EQ(shared.has_value(), alone.has_value());
    if (alone && shared) {
      EXPECT_EQ(dump(*shared), dump(*alone));
    }
  }
  return alone.has_value();
}

bool liesIn(std::string_view inner, std::string_view outer) {
  return inner.data() >= outer.data() && inner.data() + inner.size() <= outer.data() + outer.size();
}

// The top object, the stage and the object list, then an object and a
// children list per level: 499 objects make 1,000 levels, the most the
// fast decoding takes.
std::string nested(int objects, const std::string& innermost) {
  std::string open = "{\"id\":\"outer\"},";
  std::string close;
  for (int i = 1; i < objects; ++i) {
    open += "{\"children\":[";
    close += "]}";
  }
  return "{\"stage\":{\"objects\":[" + open + innermost + close + ",{\"id\":\"after\"}]}}";
}

TEST(ParallelDecoder, LayoutsOfScenesDecodeAsOnOneThread) {
  struct Case {
    const char* what;
    std::string json;
    bool taken;
  };
  const std::string shape = R"({"id":1,"x":2,"graphic":{"type":"Shape","Shape":{"tid":"t"}}})";
  const Case kCases[] = {
      {"one element", "{\"stage\":{\"objects\":[" + shape + "]}}", true},
      {"white space around elements",
       "{\"stage\":{\"objects\":[ \n" + shape + " ,\t" + shape + "\r\n, null ]}}", true},
      {"null elements dropped", R"({"stage":{"objects":[null,{"id":1},null,null,{"id":2},null]}})",
       true},
      {"an empty list", R"({"stage":{"objects":[],"width":3}})", true},
      {"a null list", R"({"stage":{"objects":null}})", true},
      {"the key in other letter case", R"({"stage":{"OBJECTS":[{"id":1},{"id":2}]}})", true},
      {"an escaped key", R"({"stage":{"obj\u0065cts":[{"id":1},{"id":2}]}})", true},
      {"pages with a scene each",
       R"({"pages":[{"id":"a","scene":{"objects":[{"id":1},{"id":2}]}},null,)"
       R"({"id":"b","scene":{"objects":[{"id":3},{"id":4},{"id":5}]}}],"defaultPage":"b"})",
       true},
      {"a stage and pages",
       R"({"stage":{"objects":[{"id":1},{"id":2}]},"pages":[{"scene":{"objects":[{"id":3}]}}]})",
       true},
      {"objects written twice",
       R"({"stage":{"objects":[{"id":1},{"id":2}],"objects":[{"id":3},{"id":4}]}})", true},
      {"objects written twice, the second empty",
       R"({"stage":{"objects":[{"id":1},{"id":2}],"objects":[]}})", true},
      {"objects then null", R"({"stage":{"objects":[{"id":1},{"id":2}],"objects":null}})", true},
      {"the stage written twice",
       R"({"stage":{"objects":[{"id":1},{"id":2}]},"Stage":{"objects":[{"id":3}]}})", true},
      {"pages written twice",
       R"({"pages":[{"scene":{"objects":[{"id":1},{"id":2}]}}],)"
       R"("pages":[{"scene":{"objects":[{"id":3},{"id":4}]}}]})",
       true},
      {"objects under a member no record knows",
       R"({"stage":{"objects":[{"id":1}]},"other":{"objects":[{"id":2},{"id":3}]}})", true},
      {"children stay with their object",
       R"({"stage":{"objects":[{"id":1},{"id":2},{"children":[{"id":3},{"id":4}]}]}})", true},
      {"an error in the last element",
       R"({"stage":{"objects":[{"id":1},{"id":2},{"id":3},{"x":tru}]}})", false},
      {"an error in the first element", R"({"stage":{"objects":[{"id":01},{"id":2},{"id":3}]}})",
       false},
      {"a number among the elements", R"({"stage":{"objects":[{"id":1},2,{"id":3}]}})", false},
      {"a missing comma between elements", R"({"stage":{"objects":[{"id":1} {"id":2}]}})", false},
      {"a stray comma after the elements", R"({"stage":{"objects":[{"id":1},{"id":2},]}})", false},
      {"an error after the objects", R"({"stage":{"objects":[{"id":1},{"id":2}],"width":"3"}})",
       false},
      {"text after the document", R"({"stage":{"objects":[{"id":1},{"id":2}]}} x)", false},
      {"an element at the depth limit", nested(499, "{}"), true},
      {"an element one level deeper", nested(499, "{\"graphic\":{}}"), false},
      {"an element ten thousand levels deep", nested(4999, "{}"), false},
  };
  const DecodingSplit kSplits[] = {{2, 1}, {4, 1}, {3, 40}, {1, 1}};
  for (const Case& c : kCases) {
    for (const DecodingSplit& split : kSplits) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(split.threads) +
                   ", pieces of " + std::to_string(split.pieceBytes));
      EXPECT_EQ(sharedDecodesAsOneThread(c.json, split), c.taken);
    }
  }
}

TEST(ParallelDecoder, GeneratedDocumentDecodesAsOnOneThread) {
  const std::string json = bench::generatedDiagram(size_t{512} << 10);
  for (const DecodingSplit& split : {DecodingSplit{4, 4096}, DecodingSplit{8, 100000}}) {
    SCOPED_TRACE(split.pieceBytes);
    EXPECT_TRUE(sharedDecodesAsOneThread(json, split));
  }
}

// The records decoded on the threads point into a text that outlives them,
// and otherwise hold copies, in memory that lasts as long as the diagram:
// the decoding's threads, pieces and parsers are gone when they are read
// (which the sanitizer build watches).
TEST(ParallelDecoder, RecordsOfThreadsPointIntoATextThatOutlivesThem) {
  const std::string uid = "com.gliffy.shape.basic.basic_v1.default.rectangle";
  std::string json = R"({"stage":{"objects":[)";
  for (int i = 0; i < 6; ++i) {
    if (i > 0) json += ',';
    json += R"({"id":"object-)" + std::to_string(i) + R"(","uid":")" + uid + R"("})";
  }
  json += "]}}";
  for (const TextLifetime lifetime : {TextLifetime::Shorter, TextLifetime::OutlivesRecords}) {
    auto diagram = DecodeDiagramOnThreads(json, 0, {3, 1}, lifetime);
    ASSERT_TRUE(diagram.has_value());
    // Only the diagram is kept: the decoding's other holds are gone.
    const Diagram kept = std::move(*diagram);
    diagram.reset();
    ASSERT_EQ(kept.stage.Objects.size(), 6u);
    for (size_t i = 0; i < kept.stage.Objects.size(); ++i) {
      const GliffyObject& object = *kept.stage.Objects[i];
      EXPECT_EQ(object.UID, uid);
      EXPECT_EQ(object.ID, "object-" + std::to_string(i));
      const std::string_view text = object.UID;
      EXPECT_EQ(liesIn(text, json), lifetime == TextLifetime::OutlivesRecords);
      if (lifetime == TextLifetime::OutlivesRecords) {
        EXPECT_EQ(text.data() - json.data(),
                  json.find(uid, json.find("object-" + std::to_string(i))));
      }
    }
  }
}

TEST(ParallelDecoder, LargeTextsAloneAreSharedOut) {
  EXPECT_EQ(DecodingSplitFor(size_t{1} << 20).threads, 1u);
  const DecodingSplit large = DecodingSplitFor(size_t{64} << 20);
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(large.threads, 1u);
    EXPECT_GT(large.pieceBytes, 0u);
  }
  // The split the machine chooses, on a text large enough to be split.
  const std::string json = bench::generatedDiagram(size_t{6} << 20);
  EXPECT_TRUE(sharedDecodesAsOneThread(json, DecodingSplitFor(json.size())));
}

// Through DecodeDiagram, a text large enough to be shared out that holds
// an element nested 10,000 levels deep decodes, one level more fails as
// the step-by-step decoder fails it.
TEST(ParallelDecoder, LargeTextsKeepTheDepthLimit) {
  const std::string json = bench::generatedDiagram(size_t{5} << 19);
  if (std::thread::hardware_concurrency() > 1) {
    ASSERT_GT(DecodingSplitFor(json.size()).threads, 1u);
  }
  const size_t objects = json.find("\"objects\":[") + 11;
  auto withDeepElement = [&](const std::string& innermost) {
    std::string open, close;
    for (int i = 1; i < 4999; ++i) {
      open += "{\"children\":[";
      close += "]}";
    }
    return json.substr(0, objects) + open + innermost + close + "," + json.substr(objects);
  };
  const auto deepest = DecodeDiagram(withDeepElement("{}"));
  ASSERT_TRUE(deepest.has_value()) << deepest.error().message;
  EXPECT_EQ(deepest->stage.Objects.size(), FastDecodeDiagram(json)->stage.Objects.size() + 1);
  const std::string tooDeep = withDeepElement("{\"graphic\":{}}");
  const auto chosen = DecodeDiagram(tooDeep);
  const auto slow = DecodeDiagramStepByStep(tooDeep);
  ASSERT_FALSE(chosen.has_value());
  ASSERT_FALSE(slow.has_value());
  EXPECT_NE(chosen.error().message.find("exceeded max depth"), std::string::npos);
  EXPECT_EQ(chosen.error().message, slow.error().message);
}

}  // namespace
}  // namespace wendlow

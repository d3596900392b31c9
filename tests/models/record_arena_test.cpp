#include "wendlow/models/record_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "wendlow/models/diagram_decoder.h"
#include "wendlow/models/gliffy_object.h"

namespace wendlow {
namespace {

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Records of one scope follow one another in its blocks and stay usable
// after the scope ends, until the last of them is gone (which the leak
// checker of the sanitizer build watches).
TEST(RecordArena, RecordsOfAScopeLieTogetherAndOutliveIt) {
  std::vector<std::unique_ptr<GliffyObject>> kept;
  {
    const RecordArena::Scope scope;
    for (int i = 0; i < 2000; ++i) {
      kept.push_back(std::make_unique<GliffyObject>());
      kept.back()->UID = "com.gliffy.shape.basic.basic_v1.default.rectangle." + std::to_string(i);
    }
  }
  const std::uintptr_t stride = address(kept[1].get()) - address(kept[0].get());
  EXPECT_GE(stride, sizeof(GliffyObject));
  EXPECT_LT(stride, sizeof(GliffyObject) + 64);
  EXPECT_EQ(address(kept[2].get()) - address(kept[1].get()), stride);
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(kept[i]->UID,
              "com.gliffy.shape.basic.basic_v1.default.rectangle." + std::to_string(i));
  kept.erase(kept.begin(), kept.begin() + 1000);
  EXPECT_EQ(kept.front()->UID, "com.gliffy.shape.basic.basic_v1.default.rectangle.1000");
}

// A tree may hold records of a scope beside records from the heap, as when
// a conversion adds records of its own to a decoded document.
TEST(RecordArena, ArenaAndHeapRecordsMix) {
  std::unique_ptr<GliffyObject> root;
  {
    const RecordArena::Scope scope;
    root = std::make_unique<GliffyObject>();
    root->graphic = std::make_unique<Graphic>();
  }
  root->Children.push_back(std::make_unique<GliffyObject>());
  root->Children.back()->graphic = std::make_unique<Graphic>();
  root->graphic->Text = std::make_unique<GliffyText>();
  root->graphic->Text->HTML = "<p>a label long enough to live on the heap</p>";
  EXPECT_EQ(root->graphic->Text->HTML, "<p>a label long enough to live on the heap</p>");
  root.reset();
}

// An inner scope takes its own blocks; the outer one continues where it was.
TEST(RecordArena, ScopesNest) {
  const RecordArena::Scope outer;
  auto first = std::make_unique<ConstraintData>();
  std::unique_ptr<ConstraintData> inner;
  {
    const RecordArena::Scope scope;
    inner = std::make_unique<ConstraintData>();
  }
  auto second = std::make_unique<ConstraintData>();
  const std::uintptr_t stride = address(second.get()) - address(first.get());
  EXPECT_GE(stride, sizeof(ConstraintData));
  EXPECT_LT(stride, sizeof(ConstraintData) + 64);
}

// Scopes of other threads may join the arena of this thread's scope; their
// records outlive every scope and go, in any order, with their holders
// (which the leak checker of the sanitizer build watches).
TEST(RecordArena, ScopesOfOtherThreadsJoin) {
  EXPECT_EQ(RecordArena::open(), nullptr);
  const std::string uid = "com.gliffy.shape.basic.basic_v1.default.rectangle";
  for (bool joinedGoesFirst : {true, false}) {
    std::unique_ptr<GliffyObject> own;
    std::vector<std::unique_ptr<GliffyObject>> parts(3);
    {
      const RecordArena::Scope scope;
      RecordArena* joined = RecordArena::open();
      ASSERT_NE(joined, nullptr);
      std::vector<std::thread> threads;
      for (auto& part : parts) {
        threads.emplace_back([&] {
          const RecordArena::Scope partScope(joined);
          EXPECT_NE(RecordArena::open(), joined);
          part = std::make_unique<GliffyObject>();
          part->UID = uid;
        });
      }
      for (auto& thread : threads) thread.join();
      EXPECT_EQ(RecordArena::open(), joined);
      own = std::make_unique<GliffyObject>();
    }
    if (joinedGoesFirst) own.reset();
    for (const auto& part : parts) EXPECT_EQ(part->UID, uid);
    parts.clear();
    own.reset();
  }
  EXPECT_EQ(RecordArena::open(), nullptr);
}

// A decoded document may be freed on another thread than the one that
// decoded it.
TEST(RecordArena, DecodedRecordsDieOnAnotherThread) {
  auto decoded = DecodeDiagram(
      R"({"stage":{"objects":[{"id":1,"graphic":{"type":"Shape","Shape":{"tid":"x"}},)"
      R"("children":[{"id":2,"graphic":{"type":"Text","Text":{"html":"<p>label</p>"}}}]}]}})");
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  auto diagram = std::make_unique<Diagram>(std::move(*decoded));
  std::thread([d = std::move(diagram)]() mutable {
    EXPECT_EQ(d->stage.Objects.at(0)->Children.at(0)->ID, "2");
    d.reset();
  }).join();
}

}  // namespace
}  // namespace wendlow

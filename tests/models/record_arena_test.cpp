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
// after the scope ends, for as long as a hold on their arena lives (which
// the sanitizer build watches: no use after the arena is gone, no leak).
TEST(RecordArena, RecordsOfAScopeLieTogetherAndLastAsLongAsAHold) {
  std::vector<RecordPtr<GliffyObject>> kept;
  RecordArena::Hold hold;
  {
    const RecordArena::Scope scope;
    hold = RecordArena::HoldCurrent();
    for (int i = 0; i < 2000; ++i) kept.push_back(std::make_unique<GliffyObject>());
    // Their texts share the blocks and live as long as the records.
    for (size_t i = 0; i < kept.size(); ++i)
      kept[i]->UID = "com.gliffy.shape.basic.basic_v1.default.rectangle." + std::to_string(i);
  }
  ASSERT_TRUE(hold);
  const std::uintptr_t stride = address(kept[1].get()) - address(kept[0].get());
  EXPECT_GE(stride, sizeof(GliffyObject));
  EXPECT_LT(stride, sizeof(GliffyObject) + 64);
  EXPECT_EQ(address(kept[2].get()) - address(kept[1].get()), stride);
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(kept[i]->UID,
              "com.gliffy.shape.basic.basic_v1.default.rectangle." + std::to_string(i));
  kept.erase(kept.begin(), kept.begin() + 1000);
  EXPECT_EQ(kept.front()->UID, "com.gliffy.shape.basic.basic_v1.default.rectangle.1000");
  // Dropping the pointers reads nothing, so the arena may go first.
  hold.reset();
  kept.clear();
}

// A record built by hand, outside any scope, is owned by its pointer and
// may hold records of an arena, which go with the arena, not with it.
TEST(RecordArena, HeapRecordsHoldArenaRecords) {
  auto root = std::make_unique<GliffyObject>();
  root->graphic = std::make_unique<Graphic>();
  root->graphic->Put(std::make_unique<GliffyText>());
  root->graphic->Text()->HTML = std::string("<p>a label long enough to be copied</p>");
  RecordArena::Hold hold;
  {
    const RecordArena::Scope scope;
    hold = RecordArena::HoldCurrent();
    root->Children.push_back(std::make_unique<GliffyObject>());
    root->Children.back()->graphic = std::make_unique<Graphic>();
    root->Children.back()->ID = std::string("decoded");
  }
  EXPECT_EQ(root->graphic->Text()->HTML, "<p>a label long enough to be copied</p>");
  EXPECT_EQ(root->Children.at(0)->ID, "decoded");
  root.reset();
  hold.reset();
}

// An inner scope takes its own blocks; the outer one continues where it was.
TEST(RecordArena, ScopesNest) {
  const RecordArena::Scope outer;
  RecordPtr<ConstraintData> first = std::make_unique<ConstraintData>();
  {
    const RecordArena::Scope scope;
    const RecordPtr<ConstraintData> inner = std::make_unique<ConstraintData>();
    EXPECT_TRUE(RecordArena::fromArena(inner.get()));
  }
  RecordPtr<ConstraintData> second = std::make_unique<ConstraintData>();
  const std::uintptr_t stride = address(second.get()) - address(first.get());
  EXPECT_GE(stride, sizeof(ConstraintData));
  EXPECT_LT(stride, sizeof(ConstraintData) + 64);
}

// Scopes of other threads may join the arena a hold keeps; their records
// and texts outlive every scope and go with the last hold on that arena,
// whichever goes last (which the leak and use checks of the sanitizer
// build watch).
TEST(RecordArena, ScopesOfOtherThreadsJoinAHold) {
  const std::string uid = "com.gliffy.shape.basic.basic_v1.default.rectangle";
  for (bool firstHoldGoesFirst : {true, false}) {
    RecordArena::Hold first;
    RecordArena::Hold second;
    std::vector<RecordPtr<GliffyObject>> parts(3);
    size_t ownBytes = 0;
    {
      const RecordArena::Scope scope;
      first = RecordArena::HoldCurrent();
      RecordPtr<GliffyObject> own = std::make_unique<GliffyObject>();
      ownBytes = first.bytes();
      std::vector<std::thread> threads;
      for (auto& part : parts) {
        threads.emplace_back([&] {
          const RecordArena::Scope partScope(first);
          part = std::make_unique<GliffyObject>();
          part->UID = uid;
        });
      }
      for (auto& thread : threads) thread.join();
      second = first;
    }
    // The joined arenas' blocks count with the hold's.
    EXPECT_GT(first.bytes(), ownBytes);
    EXPECT_EQ(second.bytes(), first.bytes());
    (firstHoldGoesFirst ? first : second).reset();
    for (const auto& part : parts) {
      EXPECT_TRUE(RecordArena::fromArena(part.get()));
      EXPECT_EQ(part->UID, uid);
    }
    parts.clear();
    (firstHoldGoesFirst ? second : first).reset();
  }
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

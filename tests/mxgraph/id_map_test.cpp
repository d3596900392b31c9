#include "wendlow/mxgraph/id_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wendlow {
namespace {

TEST(DecimalID, OnlyPlainDecimalTextsAreNumbers) {
  const struct {
    const char* id;
    std::optional<uint64_t> number;
  } cases[] = {
      {"0", 0},
      {"7", 7},
      {"123456", 123456},
      {"999999999999999999", 999999999999999999ull},  // 18 digits
      {"1000000000000000000", std::nullopt},          // 19 digits
      {"", std::nullopt},
      {"007", std::nullopt},
      {"00", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1.0", std::nullopt},
      {"12a", std::nullopt},
      {" 1", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decimalID(c.id), c.number) << '"' << c.id << '"';
}

// A number and a text that reads as the same number elsewhere ("07", "7.0")
// are different ids; the text half and the number half never mix.
TEST(IdMap, NumbersAndTextsAreKeptApart) {
  IdMap<int> map;
  *map.insert("7").first = 1;
  *map.insert("07").first = 2;
  *map.insert("seven").first = 3;
  auto [again, fresh] = map.insert("7");
  EXPECT_FALSE(fresh);
  EXPECT_EQ(*again, 1);
  EXPECT_EQ(*map.insertNumber(7).first, 1);
  ASSERT_NE(map.find("07"), nullptr);
  EXPECT_EQ(*map.find("07"), 2);
  ASSERT_NE(map.find("seven"), nullptr);
  EXPECT_EQ(*map.find("seven"), 3);
  EXPECT_EQ(map.find("7.0"), nullptr);
  EXPECT_EQ(map.find("8"), nullptr);
  EXPECT_EQ(map.find(""), nullptr);
}

TEST(IdMap, EmptyMapFindsNothing) {
  const IdMap<int> map;
  EXPECT_EQ(map.find("0"), nullptr);
  EXPECT_EQ(map.find("a"), nullptr);
}

// Runs of consecutive ids, scattered large ids and the largest number all
// survive the table's growth.
TEST(IdMap, ManyIdsAcrossGrowth) {
  IdMap<uint64_t> map;
  std::vector<uint64_t> numbers;
  for (uint64_t n = 0; n < 20000; ++n) numbers.push_back(n);
  for (uint64_t n = 1; n < 3000; ++n) numbers.push_back(n * 1000003);
  for (uint64_t n = 0; n < 100; ++n) numbers.push_back(999999999999999999ull - n * 65536);
  for (uint64_t n : numbers) {
    auto [value, fresh] = map.insert(std::to_string(n));
    if (fresh) *value = n + 1;
  }
  for (uint64_t n : numbers) {
    const uint64_t* value = map.find(std::to_string(n));
    ASSERT_NE(value, nullptr) << n;
    EXPECT_EQ(*value, n + 1) << n;
  }
  EXPECT_EQ(map.find("20001"), nullptr);
  EXPECT_EQ(map.find("1000004"), nullptr);
}

// Room made beforehand, on an empty map or one holding ids, keeps what is
// held, and ids beyond the room made still go in.
TEST(IdMap, RoomMadeBeforehandKeepsEveryId) {
  for (size_t held : {size_t{0}, size_t{10}, size_t{5000}}) {
    for (size_t room : {size_t{0}, size_t{1}, size_t{3000}, size_t{40000}}) {
      IdMap<uint64_t> map;
      for (uint64_t n = 0; n < held; ++n) *map.insert(std::to_string(n * 7)).first = n + 1;
      *map.insert("text").first = 99;
      map.reserveNumbers(room);
      for (uint64_t n = held; n < held + 2 * room + 100; ++n)
        *map.insertNumber(n * 7).first = n + 1;
      for (uint64_t n = 0; n < held + 2 * room + 100; ++n) {
        const uint64_t* value = map.find(std::to_string(n * 7));
        ASSERT_NE(value, nullptr) << n << " held " << held << " room " << room;
        ASSERT_EQ(*value, n + 1);
      }
      ASSERT_NE(map.find("text"), nullptr);
      EXPECT_EQ(*map.find("text"), 99u);
      EXPECT_EQ(map.find("8"), nullptr);
    }
  }
}

}  // namespace
}  // namespace wendlow

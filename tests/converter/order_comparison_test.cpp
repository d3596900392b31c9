#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/converter/test_support.h"
#include "wendlow/converter/gliffy_diagram_converter.h"

namespace wendlow {
namespace {

using testing::makeObject;

// Objects whose ids are their positions in `orders`.
std::vector<RecordPtr<GliffyObject>> objectsWithOrders(const std::vector<std::string>& orders) {
  std::vector<RecordPtr<GliffyObject>> objects;
  for (size_t i = 0; i < orders.size(); ++i) {
    objects.push_back(makeObject(std::to_string(i)));
    objects.back()->Order.text = orders[i];
  }
  return objects;
}

std::vector<int> positionsAfterSort(const std::vector<std::string>& orders) {
  auto objects = objectsWithOrders(orders);
  sortObjectsByOrder(objects);
  std::vector<int> positions;
  for (const auto& object : objects) positions.push_back(std::stoi(object->ID.str()));
  return positions;
}

// Orders that are all numbers, or all words, are an ordinary order: the
// result is that of any stable sort, for few objects and for many.
TEST(OrderSort, OrdinaryOrdersSortLikeAReferenceStableSort) {
  std::mt19937 random(1221);
  for (bool words : {false, true}) {
    for (int round = 0; round < 40; ++round) {
      std::uniform_int_distribution<int> size(2, 300), key(0, round % 2 ? 6 : 60);
      std::vector<std::string> orders(static_cast<size_t>(size(random)));
      for (auto& order : orders) {
        order = std::to_string(key(random));
        if (words) order.insert(order.begin(), 'w');
      }
      auto objects = objectsWithOrders(orders);
      auto reference = objectsWithOrders(orders);
      sortObjectsByOrder(objects);
      std::stable_sort(reference.begin(), reference.end(),
                       [](const auto& a, const auto& b) { return orderLess(a->Order, b->Order); });
      for (size_t i = 0; i < objects.size(); ++i)
        ASSERT_EQ(objects[i]->ID, reference[i]->ID) << "position " << i;
    }
  }
}

// Mixed numbers and words, NaN and empty orders do not form an ordinary
// order ("2" < "10" by value, "10" < "1a" < "2" by bytes), so where such
// objects end up depends on the sort's steps: insertion sort over runs of
// 20, then in-place merges of doubling runs. The cell order of documents
// drawn this way is fixed by these steps.
TEST(OrderSort, MixedOrdersKeepTheirFixedPlaces) {
  const std::vector<std::string> orders = {
      "10",  "b",  "9",   "2",   "",    "1",   "1a", "-1", "0",  "3",   "A",  "10",
      "b",   "9",  "1a",  "1.5", "20a", "NaN", "-1", "0",  "3",  "9",   "2",  "",
      "1",   "1a", "1.5", "20a", "3",   "A",   "10", "b",  "9",  "2",   "",   "20a",
      "NaN", "-1", "0",   "3",   "A",   "10",  "",   "1",  "1a", "1.5", "20a"};
  const std::vector<int> expected = {7,  8,  5,  24, 43, 15, 26, 45, 25, 22, 33, 27, 20, 28, 21, 32,
                                     30, 35, 29, 36, 37, 38, 3,  2,  0,  41, 6,  44, 46, 9,  13, 11,
                                     14, 16, 39, 10, 17, 18, 19, 40, 1,  12, 31, 4,  23, 34, 42};
  EXPECT_EQ(positionsAfterSort(orders), expected);
  // Within one run of 20 the result is that of insertion sort.
  const std::vector<std::string> firstRun(orders.begin(), orders.begin() + 20);
  std::vector<int> inserted;
  for (int i = 0; i < 20; ++i) {
    auto at = inserted.end();
    while (at != inserted.begin() &&
           orderLess({RecordText(firstRun[i])}, {RecordText(firstRun[*(at - 1)])}))
      --at;
    inserted.insert(at, i);
  }
  EXPECT_EQ(positionsAfterSort(firstRun), inserted);
}

}  // namespace
}  // namespace wendlow

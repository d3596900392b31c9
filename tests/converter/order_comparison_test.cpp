#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/converter/test_support.h"
#include "wendlow/base/stable_sort.h"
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

// Objects that stand in order already, neighbour by neighbour, end where
// the sort's own steps put them: left in place when their orders compare
// consistently (numbers and empty orders, or one order text throughout), and
// sorted all the same when NaN or words may rank them otherwise further apart.
TEST(OrderSort, ObjectsInOrderAlreadyEndWhereTheSortPutsThem) {
  const std::vector<std::string> alphabets[] = {
      {"1", "2", "3", "10", "2.0", "-1", ""},
      {"1", "2", "10", "NaN", "-1", ""},
      {"1", "2", "10", "1a", "a", "9", ""},
      {"auto"},  // one word throughout, as groups' children often have
      {"NaN"},
  };
  auto less = [](const auto& a, const auto& b) { return orderLess(a->Order, b->Order); };
  std::mt19937 random(2212);
  int sortedAlready = 0;
  for (const auto& alphabet : alphabets) {
    for (int round = 0; round < 300; ++round) {
      std::uniform_int_distribution<size_t> size(21, 90), key(0, alphabet.size() - 1);
      std::vector<std::string> orders(size(random));
      for (auto& order : orders) order = alphabet[key(random)];
      // Neighbours put in order by swapping, as far as a few passes get.
      for (int pass = 0; pass < 100; ++pass) {
        bool swapped = false;
        for (size_t i = 1; i < orders.size(); ++i) {
          if (orderLess({RecordText(orders[i])}, {RecordText(orders[i - 1])})) {
            std::swap(orders[i], orders[i - 1]);
            swapped = true;
          }
        }
        if (!swapped) break;
      }
      auto objects = objectsWithOrders(orders);
      auto reference = objectsWithOrders(orders);
      sortObjectsByOrder(objects);
      stableSort(reference, less);
      for (size_t i = 0; i < objects.size(); ++i)
        ASSERT_EQ(objects[i]->ID, reference[i]->ID) << "position " << i << " of round " << round;
      bool unmoved = true;
      for (size_t i = 0; i < objects.size(); ++i) unmoved &= objects[i]->ID == std::to_string(i);
      sortedAlready += unmoved;
    }
  }
  EXPECT_GT(sortedAlready, 0);
}

}  // namespace
}  // namespace wendlow

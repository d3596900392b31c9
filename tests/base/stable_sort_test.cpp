#include "wendlow/base/stable_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace wendlow {
namespace {

// An element remembers where it started, so a tie placed out of input order
// shows as a difference from the reference.
using Element = std::pair<int, int>;  // key, input position

bool keyLess(const Element& a, const Element& b) { return a.first < b.first; }

std::vector<Element> randomInput(std::mt19937& random, size_t size, int distinctKeys) {
  std::uniform_int_distribution<int> key(0, distinctKeys - 1);
  std::vector<Element> input;
  for (size_t i = 0; i < size; ++i) input.emplace_back(key(random), static_cast<int>(i));
  return input;
}

// For an ordinary order the result is the one every stable sort gives:
// compared with the standard library's on many inputs with ties, short and
// long, around the lengths where the insertion runs end and merges begin.
TEST(StableSort, MatchesAReferenceStableSortOnRandomInputsWithTies) {
  std::mt19937 random(20261221);
  std::vector<size_t> sizes = {0, 1, 2, 3, 19, 20, 21, 39, 40, 41, 42, 59, 60, 61, 79, 80, 81, 160};
  std::uniform_int_distribution<size_t> anySize(41, 700);
  for (int i = 0; i < 60; ++i) sizes.push_back(anySize(random));
  for (size_t size : sizes) {
    for (int distinctKeys : {1, 2, 5, 50, 100000}) {
      SCOPED_TRACE("size " + std::to_string(size) + ", keys " + std::to_string(distinctKeys));
      std::vector<Element> ours = randomInput(random, size, distinctKeys);
      std::vector<Element> reference = ours;
      stableSort(ours, keyLess);
      std::stable_sort(reference.begin(), reference.end(), keyLess);
      ASSERT_EQ(ours, reference);
    }
  }
}

TEST(StableSort, SortsAnyRandomAccessContainer) {
  std::mt19937 random(7);
  std::vector<Element> input = randomInput(random, 101, 9);
  std::deque<Element> ours(input.begin(), input.end());
  std::stable_sort(input.begin(), input.end(), keyLess);
  stableSort(ours, keyLess);
  EXPECT_TRUE(std::equal(ours.begin(), ours.end(), input.begin(), input.end()));
}

}  // namespace
}  // namespace wendlow

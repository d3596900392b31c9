#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "wendlow/base/number_text.h"
#include "wendlow/base/stable_sort.h"
#include "wendlow/converter/gliffy_diagram_converter.h"

namespace wendlow {

namespace {

// An order text with its numeric reading, parsed once per sort.
struct OrderKey {
  std::string_view text;
  std::optional<double> number;
};

OrderKey orderKey(const OrderValue& order) {
  return {order.String(), parseFloatText(order.String())};
}

// Objects without an order go last; two numbers compare by value (NaN is
// never less); anything else bytewise.
bool keyLess(const OrderKey& a, const OrderKey& b) {
  if (a.text.empty()) return false;
  if (b.text.empty()) return true;
  if (a.number && b.number) return *a.number < *b.number;
  return a.text < b.text;
}

struct KeyedObject {
  OrderKey key;
  RecordPtr<GliffyObject> object;
};

// Whether the keys are in order already under a comparison that ranks them
// consistently: numbers (NaN aside) and empty orders compare as a strict weak
// order, which a stable sort leaves in place when they are in order. Mixed
// with words they may not, and are sorted whatever their order.
bool inConsistentOrder(std::span<const OrderKey> keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    const OrderKey& key = keys[i];
    if (!key.text.empty() && (!key.number || std::isnan(*key.number))) return false;
    if (i > 0 && keyLess(key, keys[i - 1])) return false;
  }
  return true;
}

// Whether every key has the same text (as children whose order is all
// "auto"): no key is then less than another, and a stable sort moves none.
bool allSameText(std::span<const OrderKey> keys) {
  for (const OrderKey& key : keys) {
    if (key.text != keys.front().text) return false;
  }
  return true;
}

// Sorts `objects` by way of `keys` and `keyed`, room for as many keys and
// keyed objects. Objects in order already are left where they are.
void sortKeyed(std::span<RecordPtr<GliffyObject>> objects, std::span<OrderKey> keys,
               std::span<KeyedObject> keyed) {
  for (size_t i = 0; i < objects.size(); ++i)
    keys[i] = objects[i] ? orderKey(objects[i]->Order) : OrderKey{};
  if (inConsistentOrder(keys) || allSameText(keys)) return;
  for (size_t i = 0; i < objects.size(); ++i) {
    keyed[i].key = keys[i];
    keyed[i].object = std::move(objects[i]);
  }
  stableSort(keyed,
             [](const KeyedObject& a, const KeyedObject& b) { return keyLess(a.key, b.key); });
  for (size_t i = 0; i < keyed.size(); ++i) objects[i] = std::move(keyed[i].object);
}

// Most objects have few children: their keys stay on the stack. Kept out of
// line so that the room is taken only while sorting, not in every frame of
// the import's recursion through deep documents.
constexpr size_t kKeysOnStack = 16;

[[gnu::noinline]] void sortFewObjects(std::span<RecordPtr<GliffyObject>> objects) {
  std::array<OrderKey, kKeysOnStack> keys;
  std::array<KeyedObject, kKeysOnStack> keyed;
  sortKeyed(objects, std::span(keys).first(objects.size()), std::span(keyed).first(objects.size()));
}

}  // namespace

bool orderLess(const OrderValue& a, const OrderValue& b) {
  return keyLess(orderKey(a), orderKey(b));
}

void sortObjectsByOrder(std::span<RecordPtr<GliffyObject>> objects) {
  if (objects.size() < 2) return;
  if (objects.size() <= kKeysOnStack) {
    sortFewObjects(objects);
    return;
  }
  std::vector<OrderKey> keys(objects.size());
  std::vector<KeyedObject> keyed(objects.size());
  sortKeyed(objects, keys, keyed);
}

}  // namespace wendlow

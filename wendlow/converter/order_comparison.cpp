#include <optional>
#include <string_view>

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

}  // namespace

bool orderLess(const OrderValue& a, const OrderValue& b) {
  return keyLess(orderKey(a), orderKey(b));
}

void sortObjectsByOrder(std::span<RecordPtr<GliffyObject>> objects) {
  if (objects.size() < 2) return;
  std::vector<KeyedObject> keyed;
  keyed.reserve(objects.size());
  for (auto& object : objects) {
    OrderKey key = object ? orderKey(object->Order) : OrderKey{};
    keyed.push_back({key, std::move(object)});
  }
  stableSort(keyed,
             [](const KeyedObject& a, const KeyedObject& b) { return keyLess(a.key, b.key); });
  for (size_t i = 0; i < keyed.size(); ++i) objects[i] = std::move(keyed[i].object);
}

}  // namespace wendlow

/*
 * Turns the stored kind number back into a payload type, so the one pointer held in raw bytes can
 * be moved out or destroyed as its real type.
 */
#include "wendlow/models/graphic.h"

#include <utility>

namespace wendlow {

namespace {

// Calls `fn` with a null pointer of the payload type whose position in the
// slots is `kind`.
template <class Fn, size_t I = 0>
void withKind(uint8_t kind, Fn&& fn) {
  using Slots = decltype(GraphicPayloads::slots);
  // A number past the last slot ends the recursion without calling `fn`.
  if constexpr (I < std::tuple_size_v<Slots>) {
    if (kind == I) {
      fn(static_cast<typename std::tuple_element_t<I, Slots>*>(nullptr));
      return;
    }
    withKind<Fn, I + 1>(kind, std::forward<Fn>(fn));
  }
}

}  // namespace

void Graphic::spread() {
  auto all = std::make_unique<GraphicPayloads>();
  if (kind_ != kNone) {
    withKind(kind_, [&](auto* type) {
      using Slot = std::remove_pointer_t<decltype(type)>;
      Slot& from = *std::launder(reinterpret_cast<Slot*>(single_));
      std::get<Slot>(all->slots) = std::move(from);
      // Raw bytes get no automatic destructor, and dropSingle() skips them once kind_ is kMany, so
      // the moved-from pointer must end here.
      from.~Slot();
    });
  }
  many_ = std::move(all);
  kind_ = kMany;
}

void Graphic::dropSingle() noexcept {
  if (kind_ == kNone || kind_ == kMany) return;
  withKind(kind_, [&](auto* type) {
    using Slot = std::remove_pointer_t<decltype(type)>;
    std::launder(reinterpret_cast<Slot*>(single_))->~Slot();
  });
}

}  // namespace wendlow

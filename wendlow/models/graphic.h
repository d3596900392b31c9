#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

#include "wendlow/models/gliffy_shapes.h"
#include "wendlow/models/gliffy_text.h"
#include "wendlow/models/record_arena.h"
#include "wendlow/models/record_ptr.h"
#include "wendlow/models/record_text.h"

namespace wendlow {

// Every payload at once, for the rare graphic that carries more than one.
struct GraphicPayloads {
  GraphicPayloads() {}

  std::tuple<RecordPtr<GliffyText>, RecordPtr<GliffyLine>, RecordPtr<GliffyLink>,
             RecordPtr<GliffyShape>, RecordPtr<GliffyImage>, RecordPtr<GliffySvg>,
             RecordPtr<GliffyMindmap>, RecordPtr<GliffyPopupNote>>
      slots;

  WENDLOW_RECORD_ALLOCATION
};

// What an object draws; `Type` names the payload that matters. A graphic
// keeps the one payload documents give it in place, and all of them apart
// only when it has more than one.
class Graphic {
 public:
  RecordText Type;

  // Its own constructor: `new Graphic()` then leaves the unused payload
  // room alone instead of zeroing the record first.
  Graphic() {}
  Graphic(const Graphic&) = delete;
  Graphic& operator=(const Graphic&) = delete;
  ~Graphic() { dropSingle(); }

  GliffyText* Text() const { return payload<GliffyText>(); }
  GliffyLine* Line() const { return payload<GliffyLine>(); }
  GliffyLink* Link() const { return payload<GliffyLink>(); }
  GliffyShape* Shape() const { return payload<GliffyShape>(); }
  GliffyImage* Image() const { return payload<GliffyImage>(); }
  GliffySvg* Svg() const { return payload<GliffySvg>(); }
  GliffyMindmap* Mindmap() const { return payload<GliffyMindmap>(); }
  GliffyPopupNote* PopupNote() const { return payload<GliffyPopupNote>(); }

  template <class T>
  T* payload() const {
    if (kind_ == kindOf<T>()) return single<T>().get();
    if (kind_ == kMany) return std::get<RecordPtr<T>>(many_->slots).get();
    return nullptr;
  }

  // Where the payload of type T is kept, made when missing; valid until a
  // payload of another type is first kept.
  template <class T>
  RecordPtr<T>& slot() {
    constexpr uint8_t kind = kindOf<T>();
    if (kind_ == kind) return single<T>();
    if (kind_ == kNone) {
      new (single_) RecordPtr<T>();
      kind_ = kind;
      return single<T>();
    }
    if (kind_ != kMany) spread();
    return std::get<RecordPtr<T>>(many_->slots);
  }
  // Keeps `payload` as the graphic's payload of its type.
  template <class T>
  T& Put(std::unique_ptr<T> payload) {
    RecordPtr<T>& kept = slot<T>();
    kept = std::move(payload);
    return *kept;
  }

  WENDLOW_RECORD_ALLOCATION

 private:
  using Slots = decltype(GraphicPayloads::slots);
  static constexpr uint8_t kNone = 0xFF;
  static constexpr uint8_t kMany = 0xFE;

  template <class T, size_t I = 0>
  static constexpr uint8_t kindOf() {
    if constexpr (std::is_same_v<std::tuple_element_t<I, Slots>, RecordPtr<T>>) {
      return I;
    } else {
      return kindOf<T, I + 1>();
    }
  }
  template <class T>
  RecordPtr<T>& single() const {
    return *std::launder(reinterpret_cast<RecordPtr<T>*>(const_cast<std::byte*>(single_)));
  }
  // Moves the payload kept in place among all of them.
  void spread();
  void dropSingle() noexcept;

  alignas(RecordPtr<GliffyText>) std::byte single_[sizeof(RecordPtr<GliffyText>)];
  uint8_t kind_ = kNone;
  RecordPtr<GraphicPayloads> many_;
};

// The graphic's type, or "Unwknown" for an absent graphic or an empty type.
std::string_view GetType(const Graphic* graphic);

static_assert(alignof(GraphicPayloads) <= RecordArena::kRecordAlignment);
static_assert(alignof(Graphic) <= RecordArena::kRecordAlignment);

}  // namespace wendlow

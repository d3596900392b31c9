#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wendlow/models/record_text.h"

namespace wendlow {

// The questions a conversion asks of an object's uid, each answered by a
// fixed set or a search of the text.
enum class UIDKind : unsigned {
  GroupShape,        // a shape stored with children that behaves as a group
  Swimlane,          // a swimlane or one of its lanes
  Selection,         // a selection box
  Mindmap,           // a mind-map shape
  Uml,               // a UML shape
  GraphicLess,       // draws its first child's graphic when it has none
  DeeplyNestedLink,  // its link lies further down than its children
  ForceConstraints,  // lines that keep their glue points
  CoordFix,          // its geometry is corrected by uid
  Chevron,           // a chevron, which keeps its own stroke and fill
};

// An object's uid, with the answers to the UIDKind questions kept beside the
// text once found: a conversion asks some of them of an object several
// times, and a set lookup hashes the whole text. Setting the text through
// this type forgets every answer. Writing through a RecordText reference
// keeps them, which only the decoder does, on objects not asked yet.
class ObjectUID : public RecordText {
 public:
  using RecordText::RecordText;
  ObjectUID() = default;
  ObjectUID(const RecordText& text) : RecordText(text) {}

  ObjectUID& operator=(const RecordText& text) {
    RecordText::operator=(text);
    forget();
    return *this;
  }
  template <size_t N>
  ObjectUID& operator=(const char (&literal)[N]) {
    RecordText::operator=(literal);
    forget();
    return *this;
  }
  ObjectUID& operator=(std::string_view text) {
    RecordText::operator=(text);
    forget();
    return *this;
  }
  void assign(std::string_view text) {
    RecordText::assign(text);
    forget();
  }
  char* prepare(size_t size) {
    forget();
    return RecordText::prepare(size);
  }
  void clear() {
    RecordText::clear();
    forget();
  }

  // Whether the uid is of `kind`; `lookUp(text)` answers the first time.
  // Objects of separate trees are asked on separate threads; the answers are
  // kept with atomic operations all the same, so that asking one object from
  // two threads is never a data race.
  template <class LookUp>
  bool is(UIDKind kind, LookUp&& lookUp) const {
    const uint32_t known = uint32_t{1} << (2 * static_cast<unsigned>(kind));
    const uint32_t yes = known << 1;
    std::atomic_ref<uint32_t> answers(answers_);
    const uint32_t now = answers.load(std::memory_order_relaxed);
    if (now & known) return (now & yes) != 0;
    const bool answer = lookUp(view());
    answers.fetch_or(answer ? known | yes : known, std::memory_order_relaxed);
    return answer;
  }

 private:
  void forget() { std::atomic_ref<uint32_t>(answers_).store(0, std::memory_order_relaxed); }

  // Two bits per kind: found, and the answer.
  alignas(std::atomic_ref<uint32_t>::required_alignment) mutable uint32_t answers_ = 0;
};

}  // namespace wendlow

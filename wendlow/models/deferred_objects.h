#pragma once

// What the fast decoding offers a decoding spread over threads: a decoding
// of the whole text that leaves the scenes' objects for later, and a
// decoding of a run of such objects on its own. Inside the library only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "wendlow/models/diagram.h"

namespace wendlow {

// Where one element of an array lies in the text, as byte offsets.
struct ElementSpan {
  size_t begin = 0;
  size_t end = 0;
};

// Takes the object arrays of scenes that the decoding leaves undecoded.
class DeferredObjectsSink {
 public:
  // The elements of one scene's `objects` array, and the nesting at which
  // the array's reader starts; `objects` is the scene's list as it stands.
  // False refuses the whole text.
  virtual bool take(std::vector<RecordPtr<GliffyObject>>& objects,
                    std::vector<ElementSpan>& elements, int depth) = 0;

 protected:
  ~DeferredObjectsSink() = default;
};

// Bytes past a text that FastDecodeObjectArray reads (never writes).
constexpr size_t kObjectArrayPadding = 64;

// FastDecodeDiagram's decoding on the calling thread alone.
std::optional<Diagram> FastDecodeDiagramOnOneThread(std::string_view json, size_t readableAfter,
                                                    TextLifetime lifetime);

// The same, except that every scene's `objects` array, when it is an
// array, goes to `sink` with where its elements lie. Empty where the
// whole decoding would be empty for what lies outside those arrays. The
// records copy their texts.
std::optional<Diagram> FastDecodeDeferringObjects(std::string_view json, size_t readableAfter,
                                                  DeferredObjectsSink& sink);

// Decodes `size` bytes at `padded`, followed by kObjectArrayPadding readable
// bytes, as the value of a scene's `objects`: one JSON array whose reader
// starts `depth` levels deep, nothing after it. False where the whole
// decoding would refuse that array. The records go to the arena of the
// scope open on this thread; with `original` (null for none), where the
// bytes at `padded` lie in a text that outlives the records, their plain
// texts point into that text.
bool FastDecodeObjectArray(const char* padded, size_t size, int depth, const char* original,
                           std::vector<RecordPtr<GliffyObject>>& out);

// Gives back what this thread keeps for decoding its next small text: for
// a thread that decoded pieces of a large one and goes on to other work.
void ReleaseThreadDecodingRoom();

}  // namespace wendlow

// Decoding arbitrary bytes both ways: wherever the fast path takes a text,
// the step-by-step decoder takes it too and gives the same records, whether
// the text is copied or read where it stands among other bytes, whether
// the records copy its texts or point into it, and whether its scenes'
// objects are shared out over threads in small pieces.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fail.h"
#include "tests/models/diagram_dump.h"
#include "wendlow/models/diagram_decoder.h"
#include "wendlow/models/fast_decoder.h"
#include "wendlow/models/parallel_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  // The same bytes followed by bytes that would close a string or lengthen
  // a number if they were read as part of the text.
  std::string held(json);
  for (int k = 0; k < 40; ++k) held += "\"1}";
  const auto copied = wendlow::FastDecodeDiagram(json);
  const auto inPlace =
      wendlow::FastDecodeDiagram(std::string_view(held).substr(0, size), held.size() - size);
  // Records that point into the text, which lives through this call.
  const auto pointing = wendlow::FastDecodeDiagram(json, 0, wendlow::TextLifetime::OutlivesRecords);
  if (copied.has_value() != inPlace.has_value() || copied.has_value() != pointing.has_value())
    wendlow::fuzz::failWith("the text decodes fast only when copied, or only in place", "");
  // Pieces of one element, and of a few, whatever the size of the text;
  // records of the threads copy the texts or point into them.
  const auto shared = wendlow::DecodeDiagramOnThreads(json, 0, {3, 1});
  const auto sharedPointing =
      wendlow::DecodeDiagramOnThreads(json, 0, {3, 1}, wendlow::TextLifetime::OutlivesRecords);
  const auto fewShared =
      wendlow::DecodeDiagramOnThreads(json, 0, {2, 200}, wendlow::TextLifetime::OutlivesRecords);
  if (shared.has_value() != copied.has_value() ||
      sharedPointing.has_value() != copied.has_value() ||
      fewShared.has_value() != copied.has_value())
    wendlow::fuzz::failWith("the text decodes fast only on one thread, or only on several", "");
  if (!copied) return 0;
  const auto slow = wendlow::DecodeDiagramStepByStep(json);
  if (!slow)
    wendlow::fuzz::failWith("the fast path took a text the decoder refuses", slow.error().message);
  const std::string expected = wendlow::diagram_dump::dump(*slow);
  if (wendlow::diagram_dump::dump(*copied) != expected)
    wendlow::fuzz::failWith("the fast path decodes other records", expected);
  if (wendlow::diagram_dump::dump(*inPlace) != expected)
    wendlow::fuzz::failWith("the fast path decodes other records in place", expected);
  if (wendlow::diagram_dump::dump(*pointing) != expected)
    wendlow::fuzz::failWith("the fast path decodes other records pointing into the text", expected);
  if (wendlow::diagram_dump::dump(*shared) != expected ||
      wendlow::diagram_dump::dump(*sharedPointing) != expected ||
      wendlow::diagram_dump::dump(*fewShared) != expected)
    wendlow::fuzz::failWith("the fast path decodes other records on several threads", expected);
  return 0;
}

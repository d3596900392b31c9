// An API body read both ways: decoding the document where it stands gives
// what the step-by-step reader gives (the same document, the same allPages,
// the same error text); and the reply's string written 64 bytes at a time,
// into room measured first or in one pass, is the byte-by-byte writer's.
// Both hold on the portable blocks and on the wide ones. Every text is held
// in a block of exactly its size, so that a read past its end is reported.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cmd/server/api_json.h"
#include "cmd/server/json_string_scan.h"
#include "cmd/server/wide_string_blocks.h"
#include "fuzz/fail.h"

namespace {

using wendlow::fuzz::failWith;

void checkRequest(std::string_view body) {
  auto stepwise = wendlow::server::readApiRequest(body);
  std::string held(body);
  std::string spill;
  auto inPlace = wendlow::server::readApiDataInPlace(held, spill);
  if (stepwise.has_value() != inPlace.has_value())
    failWith("only one way reads the body", std::string(body));
  if (!stepwise) {
    if (stepwise.error().message != inPlace.error().message)
      failWith("errors differ: " + stepwise.error().message + " | " + inPlace.error().message,
               std::string(body));
    return;
  }
  if (stepwise->Data != inPlace->Data) failWith("documents differ", std::string(body));
  if (stepwise->AllPages != inPlace->AllPages) failWith("allPages differs", std::string(body));
}

void checkReplyString(std::string_view text) {
  std::string expected;
  wendlow::server::appendJsonString(expected, text);
  const size_t length = wendlow::server::jsonStringLength(text);
  if (length != expected.size())
    failWith(
        "measured " + std::to_string(length) + " bytes, written " + std::to_string(expected.size()),
        std::string(text));
  auto room = std::make_unique<char[]>(length + wendlow::server::jsonStringSlack);
  char* end = wendlow::server::writeJsonString(room.get(), text);
  if (std::string_view(room.get(), static_cast<size_t>(end - room.get())) != expected)
    failWith("reply strings differ", std::string(text));
  std::string onePass;
  wendlow::server::appendEscapedString(onePass, text);
  if (onePass != expected) failWith("reply strings written in one pass differ", std::string(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto exact = std::make_unique<char[]>(size);
  if (size != 0) std::memcpy(exact.get(), data, size);
  const std::string_view text(exact.get(), size);
  for (bool wide : {false, true}) {
    wendlow::server::useWideStringBlocks(wide);
    checkRequest(text);
    checkReplyString(text);
  }
  return 0;
}

/*
 * Encodes a resource's bytes as Base64 text, and finds resources by id through a hash index of
 * vector positions that the first lookup fills.
 */
#include "wendlow/models/embedded_resources.h"

namespace wendlow {

std::string EmbeddedResource::Base64EncodedData() const {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* in = reinterpret_cast<const unsigned char*>(Data.data());
  const size_t n = Data.size();
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give 8, an empty Data gives 0.
  out.resize((n + 2) / 3 * 4);
  char* o = out.data();
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  if (const size_t rest = n - i) {
    // Absent bytes count as zero bits: a lone 0x4D makes v 0x4D0000, which comes out as "TQ==".
    const uint32_t v = (uint32_t{in[i]} << 16) | (rest == 2 ? uint32_t{in[i + 1]} << 8 : 0);
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
  return out;
}

std::pair<EmbeddedResource, bool> EmbeddedResources::Get(int64_t id) {
  // Built once, on the first lookup; a later resource replaces an earlier
  // one with the same id.
  if (!indexed_) {
    for (size_t i = 0; i < Resources.size(); ++i) resourceMap_[Resources[i].ID] = i;
    indexed_ = true;
  }
  const auto it = resourceMap_.find(id);
  // The index holds positions, not resources, so one past the end, as after Resources has shrunk,
  // counts as not found.
  if (it == resourceMap_.end() || it->second >= Resources.size())
    return {EmbeddedResource{}, false};
  return {Resources[it->second], true};
}

}  // namespace wendlow

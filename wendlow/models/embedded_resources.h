#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wendlow {

struct EmbeddedResource {
  int64_t ID = 0;
  std::string MimeType;
  std::string Data;

  // Data in standard Base64 with padding, no line breaks.
  std::string Base64EncodedData() const;
};

struct EmbeddedResources {
  std::vector<EmbeddedResource> Resources;

  // The resource with this id (a later one wins); an empty resource and false
  // when none has it. The index is built on the first call.
  std::pair<EmbeddedResource, bool> Get(int64_t id);

 private:
  bool indexed_ = false;
  std::unordered_map<int64_t, size_t> resourceMap_;
};

}  // namespace wendlow

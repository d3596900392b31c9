#include "wendlow/models/embedded_resources.h"

namespace wendlow {

std::string EmbeddedResource::Base64EncodedData() const { return {}; }
std::pair<EmbeddedResource, bool> EmbeddedResources::Get(int64_t) { return {EmbeddedResource{}, false}; }

}  // namespace wendlow

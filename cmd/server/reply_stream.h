#pragma once

#include <cstddef>

namespace wendlow::server {

struct Response;

// Where a handler that writes a long reply body can have it sent while it
// writes: the connection sends the head and each part as it is told of it,
// instead of waiting for the handler to return. Called from the handler's
// thread.
class ReplyStream {
 public:
  virtual ~ReplyStream() = default;
  // The reply's status, headers and close are final (its body empty here),
  // and so are the buffer and size of the body it will return. Once.
  virtual void start(const Response& head, const char* body, size_t size) = 0;
  // The body's first `ready` bytes are written and no longer change; each
  // call tells more than the one before. Only after start.
  virtual void advance(size_t ready) = 0;
};

}  // namespace wendlow::server

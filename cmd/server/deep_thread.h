#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string_view>

namespace wendlow::server {

// A thread with a stack deep enough for any document the decoder accepts:
// decoding and converting recurse once per nesting level. 10,000 levels fit
// in an 8 MiB stack, sanitizer builds included; eight times that leaves
// room. Only the pages a conversion touches become resident.
class DeepThread {
 public:
  static constexpr size_t stackSize = size_t{64} << 20;

  // Starts `body`; throws std::runtime_error ("cannot start <purpose>: …")
  // when the system refuses.
  DeepThread(std::string_view purpose, std::function<void()> body);
  ~DeepThread();  // joins
  DeepThread(DeepThread&& other) noexcept;
  DeepThread& operator=(DeepThread&&) = delete;
  DeepThread(const DeepThread&) = delete;
  DeepThread& operator=(const DeepThread&) = delete;

  void join();

 private:
  static void* run(void* body);

  pthread_t thread_{};
  bool joinable_ = false;
};

}  // namespace wendlow::server

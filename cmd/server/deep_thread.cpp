/*
 * Runs a callable on a POSIX thread with a stack size of its own. The callable moves to the heap,
 * the constructor hands it to run, and run frees it after the call; joinable_ records whether a
 * join is still due.
 */
#include "cmd/server/deep_thread.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace wendlow::server {

DeepThread::DeepThread(std::string_view purpose, std::function<void()> body) {
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackSize);
  int rc = pthread_create(&thread_, &attr, &DeepThread::run, owned.get());
  pthread_attr_destroy(&attr);
  // `owned` still holds the body here, so the throw frees it.
  if (rc != 0)
    throw std::runtime_error("cannot start " + std::string(purpose) + ": " + std::strerror(rc));
  owned.release();  // the thread owns it now
  joinable_ = true;
}

DeepThread::DeepThread(DeepThread&& other) noexcept
    : thread_(other.thread_), joinable_(other.joinable_) {
  // The moved-from object must not join the same thread again in its destructor.
  other.joinable_ = false;
}

DeepThread::~DeepThread() { join(); }

void DeepThread::join() {
  if (!joinable_) return;
  pthread_join(thread_, nullptr);
  joinable_ = false;
}

void* DeepThread::run(void* body) {
  std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
  (*owned)();
  return nullptr;
}

}  // namespace wendlow::server

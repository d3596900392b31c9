#include "cmd/server/memory_release.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace wendlow::server {
namespace {

// Pages given back read as zeros; everything before them keeps its bytes.
TEST(ReleaseUnusedPages, GivesBackOnlyWholePagesPastTheUsedPart) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t size = 64 * page;
  void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  auto* buffer = static_cast<char*>(mapping);
  struct Case {
    size_t used;
    size_t keptUpTo;  // bytes from here on read as zeros
  };
  const Case cases[] = {
      {10 * page + 1, 11 * page},  // the page holding the last used byte stays
      {10 * page, 10 * page},
      {size - 1, size},  // no whole page is unused
      {size, size},
      {0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("used " + std::to_string(c.used));
    std::memset(buffer, 'x', size);
    releaseUnusedPages(buffer, c.used, size);
    const std::string expected =
        std::string(c.keptUpTo, 'x') + std::string(size - c.keptUpTo, '\0');
    EXPECT_EQ(std::string(buffer, size), expected);
  }
  // A buffer that does not start on a page: its first page is never given back.
  std::memset(buffer, 'x', size);
  releaseUnusedPages(buffer + 100, 1, size - 100);
  EXPECT_EQ(std::string(buffer, page), std::string(page, 'x'));
  EXPECT_EQ(std::string(buffer + page, size - page), std::string(size - page, '\0'));
  ::munmap(mapping, size);
}

}  // namespace
}  // namespace wendlow::server

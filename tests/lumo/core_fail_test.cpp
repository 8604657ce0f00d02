// lumo's fatal ends: a failed allocation of a container ends the program
// with the allocation message and status 1, as a failed mustalloc does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fail.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

TEST(Fail, ContainerAllocationEndsThroughFailexit)
{
  // The sanitizers' allocator reports an impossible size itself.
  if (sanitized)
    GTEST_SKIP();
  EXPECT_EXIT(
      {
        failonnew();
        std::vector<char> huge;
        huge.reserve(size_t(1) << 60);
      },
      testing::ExitedWithCode(1), "^malloc: Cannot allocate memory\n$");
}

TEST(Fail, MustallocEndsThroughFailexit)
{
  if (sanitized)
    GTEST_SKIP();
  EXPECT_EXIT(mustalloc(size_t(1) << 60), testing::ExitedWithCode(1), "^malloc: Cannot allocate memory\n$");
}

} // namespace

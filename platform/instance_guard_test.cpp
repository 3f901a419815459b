#include "platform/instance_guard.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// A name of this test process alone, so that parallel test runs never meet.
std::u16string UniqueName(char16_t tag) {
  std::u16string name = u"\u2212\uAA33\uCCBB\uEEDD\uD1FF\u2A1C\u0A3B";
  for (char c : std::to_string(getpid())) name += static_cast<char16_t>(c);
  return name + tag;
}

// Acquire in a child process: 1 when the child got the guard, 0 when it was taken.
int AcquireInChild(const std::u16string& name) {
  pid_t child = fork();
  if (child == 0) {
    platform::InstanceGuard guard;
    _exit(guard.Acquire(name) && guard.held() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceGuard, SecondProcessSeesTheGuardUntilReleased) {
  std::u16string name = UniqueName(u'a');
  platform::InstanceGuard guard;
  ASSERT_TRUE(guard.Acquire(name));
  EXPECT_TRUE(guard.held());
  EXPECT_TRUE(guard.Acquire(name));  // holding it already
  EXPECT_EQ(AcquireInChild(name), 0);
  EXPECT_EQ(AcquireInChild(UniqueName(u'b')), 1);  // another name is free

  platform::InstanceGuard second;
  EXPECT_FALSE(second.Acquire(name));
  EXPECT_FALSE(second.held());

  guard.Release();
  EXPECT_FALSE(guard.held());
  EXPECT_EQ(AcquireInChild(name), 1);
  EXPECT_TRUE(second.Acquire(name));
}

TEST(InstanceGuard, ReleasedWhenTheHolderExits) {
  std::u16string name = UniqueName(u'c');
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    platform::InstanceGuard guard;
    char held = guard.Acquire(name) ? 1 : 0;
    (void)!write(ready[1], &held, 1);
    pause();
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 1);
  platform::InstanceGuard guard;
  EXPECT_FALSE(guard.Acquire(name));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(guard.Acquire(name));
  close(ready[0]);
  close(ready[1]);
}

}  // namespace

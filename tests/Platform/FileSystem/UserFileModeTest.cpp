// Guards the mode of the files the user keeps: read wrongly, the umask would make them owner-only (or
// writable by everyone), and a status text without it must not give a strange mode.
#include "Platform/FileSystem/UserFileMode.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

namespace kelmora {
namespace {

TEST(UserFileMode, IsTheNewFileModeLessTheUmaskOfTheStatusText) {
  struct Case {
    const char* status;
    mode_t expected;
  };
  for (const Case& c : {Case{"Name:\tkelmora\nUmask:\t0022\nState:\tR\n", 0644}, Case{"Umask:\t0002\n", 0664},
                        Case{"Umask:\t0077\n", 0600}, Case{"Umask:\t0000\n", 0666},
                        Case{"Name:\tkelmora\n", 0644}, Case{"Umask:\t\n", 0644}}) {
    EXPECT_EQ(userFileModeFromStatus(c.status), c.expected) << c.status;
  }
}

TEST(UserFileMode, FollowsTheProcesssUmask) {
  const mode_t previous = ::umask(027);
  const mode_t mode = userFileMode();
  ::umask(previous);
  EXPECT_EQ(mode, 0640u);
}

}  // namespace
}  // namespace kelmora

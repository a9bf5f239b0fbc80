// Guards against a child process that hangs or floods its output holding up the caller, and against
// arguments being read by a shell.
#include "Platform/Process/ChildProcess.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace std::chrono_literals;

TEST(ChildProcess, CollectsOutputAndExitCodeWithoutAShell) {
  const auto echoed = ChildProcess::run({"printf", "%s", "a b; $(false) | c"}, 5s);
  ASSERT_TRUE(echoed);
  EXPECT_TRUE(echoed->succeeded());
  EXPECT_EQ(echoed->output, "a b; $(false) | c");

  const auto failing = ChildProcess::run({"false"}, 5s);
  ASSERT_TRUE(failing);
  EXPECT_EQ(failing->exitCode, 1);
  EXPECT_FALSE(failing->succeeded());

  EXPECT_FALSE(ChildProcess::run({"kelmora-no-such-program"}, 5s));
  EXPECT_FALSE(ChildProcess::run({}, 5s));
}

TEST(ChildProcess, KillsAChildThatRunsTooLongOrWritesTooMuch) {
  const auto slow = ChildProcess::run({"sleep", "30"}, 200ms);
  ASSERT_TRUE(slow);
  EXPECT_TRUE(slow->timedOut);
  EXPECT_FALSE(slow->succeeded());

  const auto flood = ChildProcess::run({"yes"}, 5s, 1000);
  ASSERT_TRUE(flood);
  EXPECT_TRUE(flood->outputCut);
  EXPECT_EQ(flood->output.size(), 1000u);
  EXPECT_FALSE(flood->succeeded());
}

// A launcher's exit is its answer: what it started (here a background sleep holding the launcher's
// streams) must not hold the caller until it ends, and a launcher that hangs is killed.
TEST(ChildProcess, LaunchAnswersWithTheLaunchersExitCode) {
  EXPECT_EQ(ChildProcess::launch({"sh", "-c", "sleep 3 & exit 3"}, 5s), 3);
  EXPECT_EQ(ChildProcess::launch({"true"}, 5s), 0);
  EXPECT_EQ(ChildProcess::launch({"sleep", "30"}, 200ms), -1);
  EXPECT_FALSE(ChildProcess::launch({"kelmora-no-such-program"}, 5s));
}

}  // namespace
}  // namespace kelmora

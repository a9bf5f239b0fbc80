// Guards against a child process that hangs or floods its output holding up the caller, against
// arguments being read by a shell, and, for tools run with a spelled-out spec, against our environment or
// working folder leaking into the child and a killed tool leaving what it started behind.
#include "Platform/Process/ChildProcess.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "tests/Support/FileSystem/TempDir.hpp"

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

ChildProcessSpec shell(std::string script, std::chrono::milliseconds timeout = 5s) {
  ChildProcessSpec spec;
  spec.executable = "/bin/sh";
  spec.arguments = {"-c", std::move(script)};
  spec.environment = {"PATH=/usr/bin:/bin", "ONLY=this"};
  spec.timeout = timeout;
  return spec;
}

TEST(ChildProcessProgram, SeesOnlyItsSpecAndKeepsItsStreamsApart) {
  setenv("PERL5OPT", "-Mkelmora_leak", 1);
  test::TempDir dir("kelmora-process");
  auto spec = shell("pwd; env | sort; echo oops >&2; exit 4");
  spec.workingDirectory = dir.path();
  const auto ran = ChildProcess::runProgram(spec);
  unsetenv("PERL5OPT");
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->exitCode, 4);
  EXPECT_EQ(ran->standardError, "oops\n");
  // The shell adds PWD (and SHLVL) of its own; nothing of ours comes through.
  EXPECT_EQ(ran->standardOutput.substr(0, ran->standardOutput.find('\n')), dir.path().string());
  EXPECT_NE(ran->standardOutput.find("ONLY=this\n"), std::string::npos);
  EXPECT_EQ(ran->standardOutput.find("PERL5OPT"), std::string::npos);
  EXPECT_EQ(ran->standardOutput.find("HOME="), std::string::npos);

  // Arguments are never split or expanded.
  ChildProcessSpec echo;
  echo.executable = "/usr/bin/printf";
  echo.arguments = {"%s|", "a b", "$(x)", "\"q\""};
  const auto echoed = ChildProcess::runProgram(echo);
  ASSERT_TRUE(echoed);
  EXPECT_EQ(echoed->standardOutput, "a b|$(x)|\"q\"|");
}

TEST(ChildProcessProgram, RefusesWhatCannotStartAndKillsTheWholeGroupAtTheLimit) {
  ChildProcessSpec relative;
  relative.executable = "sh";
  EXPECT_EQ(ChildProcess::runProgram(relative).error(), EINVAL);
  ChildProcessSpec missing;
  missing.executable = "/nonexistent/kelmora-tool";
  EXPECT_EQ(ChildProcess::runProgram(missing).error(), ENOENT);
  auto badFolder = shell("true");
  badFolder.workingDirectory = "/nonexistent/folder";
  EXPECT_FALSE(ChildProcess::runProgram(badFolder));

  // The shell's own child would keep the streams open; the group kill ends it too.
  test::TempDir dir("kelmora-process");
  const auto pidFile = dir / "sleeper.pid";
  const auto hung =
      ChildProcess::runProgram(shell("sleep 30 & echo $! > " + pidFile.string() + "; wait", 300ms));
  ASSERT_TRUE(hung);
  EXPECT_TRUE(hung->timedOut);
  EXPECT_EQ(hung->exitCode, -1);
  pid_t sleeper = 0;
  std::ifstream(pidFile) >> sleeper;
  ASSERT_GT(sleeper, 0);
  // Gone, or a zombie waiting for whoever adopted it: either way no longer running.
  const auto running = [sleeper] {
    std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
    std::string pid, name, state;
    return stat >> pid >> name >> state && state != "Z";
  };
  for (int i = 0; i < 100 && running(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(running()) << "the tool's child outlived the kill";

  // A child that closes both streams and runs on is still held to the limit.
  const auto quiet = ChildProcess::runProgram(shell("exec >&- 2>&-; sleep 30", 300ms));
  ASSERT_TRUE(quiet);
  EXPECT_TRUE(quiet->timedOut);

  const auto flood = ChildProcess::runProgram([] {
    auto spec = shell("yes >&2");
    spec.maxOutput = 1000;
    return spec;
  }());
  ASSERT_TRUE(flood);
  EXPECT_TRUE(flood->outputCut);
  EXPECT_EQ(flood->standardError.size(), 1000u);
}

}  // namespace
}  // namespace kelmora

// Guards against two instances of one user running at once (also while the first is still ending), a
// second start that does not end with status 0 after handing over, diagnostic starts that do not skip
// the rule, and a stale socket that locks out every later start.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Mac/App/SingleInstance.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Network/ChildProcess.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

std::string executable() {
  return (test::buildDirectory() / "kelmora").string();
}

// The real application started in the background, its output kept in a file of the test's folder.
class RunningApp {
 public:
  RunningApp(const std::vector<std::string>& arguments, std::filesystem::path log) : log_(std::move(log)) {
    std::vector<std::string> argv = {executable()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::ofstream(log_).flush();  // exists before the child writes, so it can be watched
    pid_ = fork();
    if (pid_ == 0) {
      int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      std::vector<char*> raw;
      for (auto& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      execv(raw[0], raw.data());
      _exit(127);
    }
  }
  ~RunningApp() { stop(SIGTERM); }

  std::string output() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Waits (bounded) until the output holds `text`, woken by every write to the log; false when the time
  // ran out or the process ended first.
  bool waitFor(const std::string& text, std::chrono::milliseconds bound = 15s) const {
    int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, log_.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
    auto deadline = std::chrono::steady_clock::now() + bound;
    bool found = false;
    while (!(found = output().find(text) != std::string::npos) && alive()) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) break;
      pollfd ready{watch, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(std::min<long>(left.count(), 200))) > 0) {
        char events[4096];
        (void)::read(watch, events, sizeof events);
      }
    }
    ::close(watch);
    return found || output().find(text) != std::string::npos;
  }
  bool alive() const {
    if (pid_ <= 0 || ended_) return false;
    if (waitpid(pid_, &status_, WNOHANG) != pid_) return true;
    ended_ = true;
    return false;
  }
  // Sends `signal` and leaves the process as it is.
  void signal(int signal) const { kill(pid_, signal); }
  // Whether the process holds no open file any more: it has ended, or it is past the step of its exit
  // where the kernel closed its files (its lock with them), which comes before the parent can wait for it.
  bool holdsNoFiles() const {
    if (!alive()) return true;
    std::error_code error;
    const std::filesystem::directory_iterator open("/proc/" + std::to_string(pid_) + "/fd", error);
    return error || open == std::filesystem::directory_iterator();
  }
  // Waits for the process to end; its exit status, or -1 when a signal ended it.
  int wait() {
    if (pid_ <= 0) return -1;
    if (!ended_ && waitpid(pid_, &status_, 0) != pid_) return -1;
    ended_ = true;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  void stop(int signal) {
    if (pid_ <= 0) return;
    if (!ended_) {
      kill(pid_, signal);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  mutable bool ended_ = false;
  mutable int status_ = 0;
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  test::XdgSandbox sandbox;
  std::filesystem::path log(const std::string& name) const { return sandbox.root() / (name + ".log"); }
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsArgumentsToTheFirstAndExitsZero) {
  RunningApp first({}, log("first"));
  ASSERT_TRUE(first.waitFor("SHELL instance listening")) << first.output();

  auto second = testing::runProcess({executable()}, 20s);
  EXPECT_FALSE(second.timedOut);
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find("SHELL instance handed over taken=true"), std::string::npos) << second.output;
  EXPECT_EQ(second.output.find("SHELL launch finished"), std::string::npos)
      << "the second start went no further";
  EXPECT_TRUE(first.waitFor("SHELL instance forwarded arguments=1")) << first.output();
  EXPECT_TRUE(first.alive());

  // A document handed over goes to the first instance's library opener, which judges it there: a
  // package without a readable library.json is refused, and the log says why.
  auto withDocument =
      testing::runProcess({executable(), (sandbox.root() / "Studio.kelmoralibrary").string()}, 20s);
  EXPECT_EQ(withDocument.exitCode, 0) << withDocument.output;
  EXPECT_TRUE(first.waitFor("library open library.json rejected")) << first.output();
}

TEST_F(SingleInstanceTest, DiagnosticStartsSkipTheRuleAndOnlyTheSpikeLeavesTheUpdaterOff) {
  RunningApp first({}, log("first"));
  ASSERT_TRUE(first.waitFor("SHELL instance listening")) << first.output();
  struct Case {
    const char* argument;
    const char* expected;
  };
  for (const Case& c :
       {Case{"--tls-spike", "SHELL launch finished singleInstance=skipped updater=off"},
        Case{"--tls-acl-probe", "SHELL launch finished singleInstance=skipped updater=started"}}) {
    RunningApp diagnostic({c.argument}, log(c.argument + 2));
    EXPECT_TRUE(diagnostic.waitFor(c.expected)) << diagnostic.output();
    EXPECT_TRUE(diagnostic.alive()) << "a diagnostic start runs beside the first";
  }
  EXPECT_EQ(first.output().find("SHELL instance forwarded"), std::string::npos);
}

TEST_F(SingleInstanceTest, ASocketLeftByAKilledInstanceDoesNotStopTheNextStart) {
  {
    RunningApp crashed({}, log("crashed"));
    ASSERT_TRUE(crashed.waitFor("SHELL instance listening")) << crashed.output();
    crashed.stop(SIGKILL);
  }
  RunningApp next({}, log("next"));
  EXPECT_TRUE(next.waitFor("SHELL instance listening")) << next.output();
  EXPECT_TRUE(next.alive());
}

// An instance told to end (SIGTERM, as a log-out sends it) is frozen before it can act on it: it still
// holds the library. A start meanwhile does not run beside it; once the ending instance has written its
// last byte and is gone, the start goes on as the one instance.
TEST_F(SingleInstanceTest, AStartWhileTheFirstIsEndingWaitsForItAndNeverRunsBesideIt) {
  RunningApp first({}, log("first"));
  ASSERT_TRUE(first.waitFor("SHELL launch finished")) << first.output();
  first.signal(SIGSTOP);
  first.signal(SIGTERM);

  RunningApp second({}, log("second"));
  ASSERT_TRUE(second.waitFor("SHELL instance waiting for the ending instance")) << second.output();
  EXPECT_EQ(second.output().find("SHELL instance listening"), std::string::npos)
      << "the second start runs beside an instance that still holds the library";
  EXPECT_TRUE(second.alive());

  first.signal(SIGCONT);
  ASSERT_TRUE(second.waitFor("SHELL instance listening waited=true", 60s)) << second.output();
  EXPECT_TRUE(first.holdsNoFiles()) << "the claim passed on before the first process was gone";
  EXPECT_EQ(first.wait(), 0) << first.output();
  EXPECT_NE(first.output().find("SHELL ended"), std::string::npos) << first.output();
  EXPECT_TRUE(second.waitFor("SHELL launch finished")) << second.output();
}

// An instance finishing its work before it quits answers a later start that it is finishing (and does
// not take its arguments); the start then waits for it rather than running beside it. The finishing
// instance here is this test's own claim, which holds the claim until the test's process ends.
TEST_F(SingleInstanceTest, AnInstanceThatIsFinishingSaysSoAndTheStartWaitsForIt) {
  SingleInstance finishing;
  int forwarded = 0;
  ASSERT_EQ(finishing.claim({"kelmora"}, [&](std::vector<std::string>) { ++forwarded; }),
            SingleInstance::Claim::primary);
  finishing.setFinishing();

  RunningApp later({}, log("later"));
  // The finishing instance answers on this thread's event loop.
  auto pumpUntil = [&](const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (later.output().find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return later.output().find(text) != std::string::npos;
  };
  ASSERT_TRUE(pumpUntil("SHELL instance handed over taken=false finishing=true")) << later.output();
  ASSERT_TRUE(pumpUntil("SHELL instance waiting for the ending instance")) << later.output();
  EXPECT_EQ(forwarded, 0) << "a finishing instance takes no arguments";
  EXPECT_EQ(later.output().find("SHELL instance listening"), std::string::npos) << later.output();
  EXPECT_TRUE(later.alive());
}

}  // namespace
}  // namespace kelmora

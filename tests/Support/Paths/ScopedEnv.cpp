#include "tests/Support/Paths/ScopedEnv.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Platform/Dispatch/BackgroundWork.hpp"

namespace kelmora::test {
namespace {

// A write to the environment races with every read of it on another thread (glibc's setenv moves the
// table getenv walks). Work the scope started may still run when it ends (a camera listing whose
// drivers read the environment as they load, say): the old value goes back once that work is done.
void waitForBackgroundWork() {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (BackgroundWork::inFlight() > 0) {
    if (std::chrono::steady_clock::now() > giveUp) {
      std::fprintf(stderr, "ScopedEnv: background work still runs after 30 s; restoring anyway\n");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  waitForBackgroundWork();
  if (previous_) {
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace kelmora::test

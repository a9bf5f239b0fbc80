#pragma once

#include <optional>
#include <string>

namespace kelmora::test {

// Sets (or, with nullopt, unsets) one environment variable and restores its old state at the end of
// the scope. Not thread-safe: use it before starting threads that read the environment. The end of the
// scope waits for the work still in flight off the main queue (BackgroundWork) before it writes.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace kelmora::test

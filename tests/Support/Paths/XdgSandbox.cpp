#include "tests/Support/Paths/XdgSandbox.hpp"

#include <sys/stat.h>

#include "Platform/Defaults/Defaults.hpp"

namespace kelmora::test {

XdgSandbox::XdgSandbox() {
  std::filesystem::create_directories(home());
  std::filesystem::create_directories(tmpDir());
  std::filesystem::create_directories(runtimeDir());
  ::chmod(runtimeDir().c_str(), 0700);
  auto set = [this](const char* name, const std::filesystem::path& value) {
    variables_.push_back(std::make_unique<ScopedEnv>(name, value.native()));
  };
  set("HOME", home());
  set("TMPDIR", tmpDir());
  set("XDG_CONFIG_HOME", configHome());
  set("XDG_DATA_HOME", dataHome());
  set("XDG_CACHE_HOME", cacheHome());
  set("XDG_STATE_HOME", stateHome());
  set("XDG_RUNTIME_DIR", runtimeDir());
  Defaults::closeAllDomains();
}

XdgSandbox::~XdgSandbox() {
  // Shared user defaults opened inside the sandbox write there, before the folder goes.
  Defaults::closeAllDomains();
  // Restore in reverse order so a variable set twice ends at its original value.
  while (!variables_.empty()) variables_.pop_back();
}

}  // namespace kelmora::test

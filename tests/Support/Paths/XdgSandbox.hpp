#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/ScopedEnv.hpp"

namespace kelmora::test {

// Points HOME, TMPDIR and every XDG base-directory variable into a fresh TempDir for the scope, so a
// test never reads or writes the real user's settings, data or Trash. HOME, TMPDIR and the runtime
// folder (0700) exist; the config, data, cache and state folders are left for the code to create.
// The process-wide user-defaults domains are closed when the sandbox begins and ends, so they never
// read or write the real config folder or a folder that is gone.
class XdgSandbox {
 public:
  XdgSandbox();
  ~XdgSandbox();
  XdgSandbox(const XdgSandbox&) = delete;
  XdgSandbox& operator=(const XdgSandbox&) = delete;

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path home() const { return root() / "home"; }
  std::filesystem::path configHome() const { return home() / ".config"; }
  std::filesystem::path dataHome() const { return home() / ".local/share"; }
  std::filesystem::path cacheHome() const { return home() / ".cache"; }
  std::filesystem::path stateHome() const { return home() / ".local/state"; }
  std::filesystem::path runtimeDir() const { return root() / "run"; }
  std::filesystem::path tmpDir() const { return root() / "tmp"; }

 private:
  TempDir root_{"kelmora-xdg"};
  std::vector<std::unique_ptr<ScopedEnv>> variables_;
};

}  // namespace kelmora::test

#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora::test {

// An installed "Adobe Lightroom Classic" for the hand-off: the desktop entry
// "com.adobe.LightroomClassicCC7.desktop" in an XDG data folder of its own, whose Exec only records the
// arguments it was started with. GLib reads the XDG folders once per process, so there is one per
// process, made the first time it is asked for (before anything else in the process asks GLib), and
// XDG_DATA_DIRS stays pointed at it.
class FakeLightroom {
 public:
  static FakeLightroom& shared();

  std::filesystem::path desktopFile() const;
  // The folder that stands for a computer without any Lightroom (point XDG_DATA_DIRS and XDG_DATA_HOME
  // at it for a while).
  std::filesystem::path emptyDataFolder() const;
  // The argument lists of every start since the last beginRecording, oldest first.
  void beginRecording();
  std::vector<std::vector<std::string>> launches() const;

 private:
  FakeLightroom();
  TempDir root_{"kelmora-lightroom"};
  std::filesystem::path records_;
  int recording_ = 0;
};

}  // namespace kelmora::test

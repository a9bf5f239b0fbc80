#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora::test {

// A desktop application database of test entries, in XDG folders of its own, whose applications only
// record how they were started. GLib reads the XDG folders once per process, so there is one database
// per process, made the first time it is asked for (before anything else in the process asks GLib), and
// the XDG variables stay pointed at it.
//
// Entries (desktop ID "kelmora-test-<tag>.desktop", Exec "<recorder> <tag> %F" unless said), indexed in
// the folder's mimeinfo.cache as update-desktop-database would:
//   viewer  "Viewer"   image/jpeg image/png            default for image/jpeg
//   app9    "App 9"    image/jpeg video/mp4
//   app10   "App 10"   image/jpeg video/mp4 image/png  default for video/mp4
//   player  "Player"   video/mp4
//   single  "Single"   image/png, Exec with %f (one process per file)
//   editor  "Editor"   text/plain                      default for image/png, which it does not list
//   files   "Files"    inode/directory                 default for folders
class FakeApplications {
 public:
  static FakeApplications& shared();

  // Whether GLib reads this database (false when something in the process asked GLib before it existed).
  bool active() const;

  std::filesystem::path desktopFile(const std::string& tag) const;

  struct Launch {
    std::string tag;
    std::vector<std::string> arguments;  // exactly as the process received them
  };
  // Starts a new record of launches: what applications start from now on is written to a fresh folder.
  void beginRecording();
  // The launches recorded since beginRecording, each complete, ordered by tag then arguments.
  std::vector<Launch> launches() const;

 private:
  FakeApplications();
  TempDir root_{"kelmora-apps"};
  std::filesystem::path records_;
  int recording_ = 0;
};

}  // namespace kelmora::test

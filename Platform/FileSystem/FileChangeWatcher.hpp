#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace kelmora {

// Tells the main queue which watched folders saw a change: an entry created, deleted or moved in or out,
// a file written and closed, or attributes changed. One kernel watch (inotify) per folder, however many
// files of it the caller cares about; the event does not say which file, the caller looks.
//
// A thread of its own waits on the kernel; the folders that changed within one read are handed to the
// handler on the main queue, one call per folder. Destroying the watcher (on the main thread) stops and
// joins its thread; no handler call runs after that.
class FileChangeWatcher {
 public:
  using Handler = std::function<void(const std::filesystem::path& folder)>;

  // Nothing when the kernel refuses a watch instance or the thread cannot be made.
  static std::unique_ptr<FileChangeWatcher> start(Handler handler);
  ~FileChangeWatcher();
  FileChangeWatcher(const FileChangeWatcher&) = delete;
  FileChangeWatcher& operator=(const FileChangeWatcher&) = delete;

  // Starts watching `folder`; true when the kernel watch is in place (also when it already was). False
  // when the folder cannot be watched (missing, no access, out of watches, or an open fault of the
  // fault seam on the folder). Any thread.
  bool watchFolder(const std::filesystem::path& folder);
  // Drops every folder's watch. Any thread; events already read may still be delivered.
  void unwatchAll();

  // False when the folder lies on a network or user-space file system (NFS, SMB/CIFS, FUSE, 9P, Ceph,
  // AFS), whose change events miss what other machines do. True when it cannot be told.
  static bool volumeIsLocal(const std::filesystem::path& folder);

  struct State;

 private:
  explicit FileChangeWatcher(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace kelmora

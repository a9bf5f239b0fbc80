#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Mac/Receiver/ReceivedTransferRecord.hpp"

namespace kelmora {

// An alert the views show when a history entry's file or folder is gone: catalog keys and the
// arguments of the body text.
struct ReceivedHistoryAlert {
  std::string titleKey;  // "mac.alert.missing_title" or "mac.alert.missing_folder_title"
  std::string bodyKey;  // "mac.alert.missing_body" (filename, path) or "mac.alert.missing_folder_body" (path)
  std::vector<std::string> bodyArguments;
  friend bool operator==(const ReceivedHistoryAlert&, const ReceivedHistoryAlert&) = default;
};

// Shows a received file in the file manager (SystemWorkspace::reveal), opens it in its application, or
// opens a history folder in the file manager (SystemWorkspace::revealFolder); both file manager calls go
// through the launcher. Missing items are handed to `onAlert` (the views show the alert). The launcher
// runs an argument vector (never a shell) and reports success; the default one runs it through
// ChildProcess with a short time limit (blocking: call off the main queue). The opener starts a file's
// default application; the default one is the desktop's (SystemWorkspace::open).
class ReceivedFileRevealer {
 public:
  using Launcher = std::function<bool(const std::vector<std::string>& argv)>;
  using Opener = std::function<bool(const std::string& path)>;
  using AlertHandler = std::function<void(const ReceivedHistoryAlert&)>;

  explicit ReceivedFileRevealer(AlertHandler onAlert, Launcher launcher = {}, Opener opener = {});

  // Empty path: nothing. Existing file: shown selected. Otherwise the missing-file alert.
  void revealReceivedFile(const ReceivedTransferRecord& record);
  // Empty path: nothing. Existing file: opened in its default application. Otherwise the missing-file
  // alert.
  void openReceivedFile(const ReceivedTransferRecord& record);
  // Empty path: nothing. Existing item: opened in the file manager. Otherwise the missing-folder alert.
  void openHistoryDestination(const std::string& folderPath);

 private:
  AlertHandler onAlert_;
  Launcher launcher_;
  Opener opener_;
};

}  // namespace kelmora

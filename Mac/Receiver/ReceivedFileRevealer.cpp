/*
 * Shows received files and folders through the system workspace, after checking that the target is
 * still there. An empty path is ignored silently, while a missing target raises an alert if a
 * handler was given. The process launcher and the opener can be replaced by the caller.
 */
#include "Mac/Receiver/ReceivedFileRevealer.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "Mac/Receiver/ReceivedHistoryPath.hpp"
#include "Platform/Process/ChildProcess.hpp"
#include "Platform/Workspace/SystemWorkspace.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

bool runWithChildProcess(const std::vector<std::string>& argv) {
  const auto result = ChildProcess::run(argv, std::chrono::seconds(5), 64 * 1024);
  // False covers both a run that gave no result and a child that ended without success.
  return result && result->succeeded();
}

bool existsNoFollow(const std::string& path) {
  std::error_code ec;
  // A link whose target is gone still counts as existing. The `ec` test matters when the status
  // can't be read, since the type is then not `not_found` either.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

ReceivedFileRevealer::ReceivedFileRevealer(AlertHandler onAlert, Launcher launcher, Opener opener)
    : onAlert_(std::move(onAlert)),
      launcher_(launcher ? std::move(launcher) : Launcher(runWithChildProcess)),
      opener_(opener ? std::move(opener)
                     : Opener([](const std::string& path) { return SystemWorkspace::open(path); })) {}

void ReceivedFileRevealer::revealReceivedFile(const ReceivedTransferRecord& record) {
  if (record.finalPath.empty()) return;
  std::error_code ec;
  // This check follows links, so a dangling link is reported as missing, and so is a path whose
  // check fails.
  if (!fs::exists(record.finalPath, ec)) {
    if (onAlert_) {
      onAlert_({"mac.alert.missing_title", "mac.alert.missing_body", {record.filename, record.finalPath}});
    }
    return;
  }
  SystemWorkspace::reveal({ReceivedHistoryPath::persistedFile(record.finalPath)}, launcher_);
}

void ReceivedFileRevealer::openReceivedFile(const ReceivedTransferRecord& record) {
  if (record.finalPath.empty()) return;
  const std::string file = ReceivedHistoryPath::persistedFile(record.finalPath);
  std::error_code ec;
  // Stricter than revealing: a folder now standing at this path raises the alert instead of being
  // opened.
  if (!fs::is_regular_file(file, ec)) {
    if (onAlert_) {
      onAlert_({"mac.alert.missing_title", "mac.alert.missing_body", {record.filename, record.finalPath}});
    }
    return;
  }
  opener_(file);
}

void ReceivedFileRevealer::openHistoryDestination(const std::string& folderPath) {
  if (folderPath.empty()) return;
  if (!existsNoFollow(folderPath)) {
    if (onAlert_) onAlert_({"mac.alert.missing_folder_title", "mac.alert.missing_folder_body", {folderPath}});
    return;
  }
  SystemWorkspace::revealFolder(ReceivedHistoryPath::persistedFile(folderPath), launcher_);
}

}  // namespace kelmora

/*
 * Opens files through the desktop's application database and reveals them by trying plainer and
 * plainer routes: a bus call to the file manager, then a command-line opener, then the opener in
 * process. Each route answers only true or false, and the first success ends the chain. Commands
 * go through the caller's runner, but the last route does not, so a runner that always fails still
 * ends in a real open. The background variants run the same blocking functions on one serial
 * queue.
 */
#include "Platform/Workspace/SystemWorkspace.hpp"

#include <chrono>
#include <string>
#include <system_error>

#include "Platform/Process/ChildProcess.hpp"
#include "Platform/Workspace/OpenWithApplications.hpp"

namespace kelmora::SystemWorkspace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The limit holds for each command, not for a whole reveal, which may run gdbus and then xdg-open.
constexpr auto kQueryTime = 5s;

// The file manager's own call, one item per URI; the URIs' encoding leaves no quote to break the list.
bool showInFileManager(const char* method, const std::vector<fs::path>& items, const CommandRunner& run) {
  std::string list = "[";
  for (const auto& item : items) {
    // Only "[" is there before the first item, so a longer text means a separator is due.
    if (list.size() > 1) list += ", ";
    list += '\'';
    list += fileURI(item);
    list += '\'';
  }
  list += "]";
  return run({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
              "/org/freedesktop/FileManager1", "--method",
              std::string("org.freedesktop.FileManager1.") + method, list, ""});
}

// Without a file manager on the bus: the folder through xdg-open, and where that is missing or fails, through
// the desktop's opener in process.
bool openFallbackFolder(const fs::path& folder, const CommandRunner& run) {
  return run({"xdg-open", folder.string()}) || open(folder);
}

}  // namespace

bool runCommand(const std::vector<std::string>& argv) {
  const auto result = ChildProcess::run(argv, kQueryTime, 4096);
  return result && result->succeeded();
}

std::string fileURI(const fs::path& path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // The bytes must be unsigned: 0xC3 gives the indexes 12 and 3, so "%C3", while a negative char
  // would index outside the table.
  for (unsigned char c : path.string()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 0x0F];
    }
  }
  return uri;
}

std::optional<fs::path> defaultApplication(const fs::path& file) {
  auto found = OpenWithApplications::applications(file);
  if (!found || !found->defaultApplication) return std::nullopt;
  return found->defaultApplication->desktopFile;
}

bool openWith(const std::vector<fs::path>& files, const fs::path& desktopFile) {
  return OpenWithApplications::launch(files, desktopFile);
}

bool open(const fs::path& file) {
  return OpenWithApplications::openWithDefault(file);
}

bool openFolder(const fs::path& folder) {
  std::error_code error;
  // Without this test a plain file would open in its own application.
  if (!fs::is_directory(folder, error)) return false;
  return OpenWithApplications::openWithDefault(folder);
}

bool reveal(const std::vector<fs::path>& files, const CommandRunner& run) {
  // Also guards files.front() below, which needs at least one element.
  if (files.empty()) return false;
  return showInFileManager("ShowItems", files, run) || openFallbackFolder(files.front().parent_path(), run);
}

bool revealFolder(const fs::path& folder, const CommandRunner& run) {
  return showInFileManager("ShowFolders", {folder}, run) || openFallbackFolder(folder, run);
}

const DispatchQueue& revealQueue() {
  // Never destroyed: a reveal asked while the process exits still finds its queue.
  static const DispatchQueue* queue =
      new DispatchQueue(DispatchQueue::serial("app.kelmora.workspace.reveal"));
  return *queue;
}

void revealInBackground(std::vector<fs::path> files, CommandRunner run) {
  if (files.empty()) return;
  // The closure owns the list and the runner, because the caller's may be gone when the queue gets
  // to it.
  revealQueue().async([files = std::move(files), run = std::move(run)] { (void)reveal(files, run); });
}

void revealFolderInBackground(fs::path folder, CommandRunner run) {
  revealQueue().async(
      [folder = std::move(folder), run = std::move(run)] { (void)revealFolder(folder, run); });
}

}  // namespace kelmora::SystemWorkspace

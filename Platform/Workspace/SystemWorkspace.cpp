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

constexpr auto kQueryTime = 5s;

// "file://" and the path, each byte outside the unreserved set and "/" percent-encoded.
std::string fileURI(const fs::path& path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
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

}  // namespace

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
  if (!fs::is_directory(folder, error)) return false;
  return OpenWithApplications::openWithDefault(folder);
}

bool reveal(const std::vector<fs::path>& files) {
  if (files.empty()) return false;
  std::string items = "[";
  for (const auto& file : files) {
    if (items.size() > 1) items += ", ";
    // The URI's encoding leaves no quote to break the list.
    items += '\'';
    items += fileURI(file);
    items += '\'';
  }
  items += "]";
  auto shown = ChildProcess::run(
      {"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
       "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems", items, ""},
      kQueryTime, 4096);
  if (shown && shown->succeeded()) return true;
  return open(files.front().parent_path());
}

}  // namespace kelmora::SystemWorkspace

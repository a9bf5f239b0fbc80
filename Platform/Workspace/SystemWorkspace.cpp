#include "Platform/Workspace/SystemWorkspace.hpp"

#include <chrono>
#include <string>

#include "Platform/Process/ChildProcess.hpp"
#include "Platform/Workspace/DesktopApplications.hpp"

namespace kelmora::SystemWorkspace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kQueryTime = 5s;
constexpr auto kLaunchTime = 15s;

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

std::optional<std::string> output(const std::vector<std::string>& argv) {
  auto result = ChildProcess::run(argv, kQueryTime, 64 * 1024);
  if (!result || !result->succeeded()) return std::nullopt;
  return result->output;
}

}  // namespace

std::optional<fs::path> defaultApplication(const fs::path& file) {
  auto info = output({"gio", "info", "--attributes=standard::content-type", "--", file.string()});
  if (!info) return std::nullopt;
  static constexpr std::string_view attribute = "standard::content-type: ";
  const auto at = info->find(attribute);
  if (at == std::string::npos) return std::nullopt;
  const auto start = at + attribute.size();
  const std::string type = info->substr(start, info->find('\n', start) - start);
  if (type.empty() || type.front() == '-') return std::nullopt;
  auto mime = output({"gio", "mime", type});
  if (!mime || mime->rfind("Default application", 0) != 0) return std::nullopt;
  const auto colon = mime->find(": ");
  if (colon == std::string::npos) return std::nullopt;
  std::string id = mime->substr(colon + 2);
  id = id.substr(0, id.find('\n'));
  return DesktopApplications::find(id);
}

bool openWith(const std::vector<fs::path>& files, const fs::path& desktopFile) {
  std::vector<std::string> argv{"gio", "launch", desktopFile.string()};
  for (const auto& file : files) argv.push_back(file.string());
  return ChildProcess::launch(argv, kLaunchTime) == 0;
}

bool open(const fs::path& file) {
  return ChildProcess::launch({"gio", "open", "--", file.string()}, kLaunchTime) == 0;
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

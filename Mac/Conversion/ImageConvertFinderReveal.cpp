#include "Mac/Conversion/ImageConvertFinderReveal.hpp"

#include <fcntl.h>

#include <cctype>
#include <set>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "Platform/Process/ChildProcess.hpp"

namespace kelmora {
namespace {

std::filesystem::path standardized(const std::filesystem::path& p) {
  auto s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool existsAt(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

// Runs a program found on PATH with an argument vector and waits for it; true on exit status 0. The
// file manager answers at once; the bound only keeps a wedged session bus from holding the worker.
bool run(const std::vector<std::string>& argv) {
  const auto result = ChildProcess::run(argv, std::chrono::seconds(30), 65536);
  return result && result->succeeded();
}

}  // namespace

namespace ImageConvertFinderRevealLogic {

Action action(const std::vector<std::filesystem::path>& urls,
              const std::optional<std::filesystem::path>& folder,
              const std::function<bool(const std::filesystem::path&)>& fileExists) {
  std::vector<std::filesystem::path> existing;
  for (const auto& u : urls) {
    if (fileExists(u)) existing.push_back(u);
  }
  if (existing.empty()) {
    if (folder && fileExists(*folder)) return {Action::Kind::openFolder, {standardized(*folder)}};
    return {};
  }
  if (existing.size() == 1) return {Action::Kind::selectFiles, existing};
  std::set<std::filesystem::path> parents;
  for (const auto& u : existing) parents.insert(standardized(u.parent_path()));
  if (parents.size() == 1) return {Action::Kind::openFolder, {*parents.begin()}};
  return {Action::Kind::selectFiles, existing};
}

}  // namespace ImageConvertFinderRevealLogic

std::string ImageConvertFinderReveal::fileURI(const std::filesystem::path& path) {
  std::string out = "file://";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

void ImageConvertFinderReveal::reveal(const std::vector<std::filesystem::path>& urls,
                                      const std::optional<std::filesystem::path>& folder) {
  using Kind = ImageConvertFinderRevealLogic::Action::Kind;
  auto decision = ImageConvertFinderRevealLogic::action(urls, folder, existsAt);
  if (decision.kind == Kind::none) return;
  std::string list;
  for (const auto& u : decision.urls) {
    if (!list.empty()) list.push_back(',');
    list.append(fileURI(u));
  }
  const std::string method = decision.kind == Kind::selectFiles ? "org.freedesktop.FileManager1.ShowItems"
                                                                : "org.freedesktop.FileManager1.ShowFolders";
  const std::filesystem::path fallback =
      decision.kind == Kind::selectFiles ? decision.urls.front().parent_path() : decision.urls.front();
  // Started in the background so a slow or missing file manager never blocks the main thread.
  std::thread([method, list, fallback] {
    const bool shown = run({"dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
                            "--dest=org.freedesktop.FileManager1", "--type=method_call",
                            "/org/freedesktop/FileManager1", method, "array:string:" + list, "string:"});
    if (!shown) run({"xdg-open", fileURI(fallback)});
  }).detach();
}

}  // namespace kelmora

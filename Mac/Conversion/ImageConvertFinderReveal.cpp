/*
 * Decides how to show converted files and starts the reveal. The decision takes its existence
 * check as a parameter, so it can run without touching the disk; the reveal passes in the real
 * check and hands the result to the background calls.
 */
#include "Mac/Conversion/ImageConvertFinderReveal.hpp"

#include <set>
#include <string>

#include "Platform/Workspace/SystemWorkspace.hpp"

namespace kelmora {
namespace {

// Works on the text alone and resolves no symbolic links: "/a/./b/" becomes "/a/b/", then "/a/b".
// The size check keeps the root "/" whole.
std::filesystem::path standardized(const std::filesystem::path& p) {
  auto s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// A path that cannot be checked counts as missing instead of throwing.
bool existsAt(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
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
  // Normalized so that two spellings of one folder count once: "/p/a.jpg" and "/p/./b.jpg" both
  // give "/p", and that folder is opened.
  for (const auto& u : existing) parents.insert(standardized(u.parent_path()));
  if (parents.size() == 1) return {Action::Kind::openFolder, {*parents.begin()}};
  return {Action::Kind::selectFiles, existing};
}

}  // namespace ImageConvertFinderRevealLogic

void ImageConvertFinderReveal::reveal(const std::vector<std::filesystem::path>& urls,
                                      const std::optional<std::filesystem::path>& folder) {
  using Kind = ImageConvertFinderRevealLogic::Action::Kind;
  auto decision = ImageConvertFinderRevealLogic::action(urls, folder, existsAt);
  if (decision.kind == Kind::none) return;
  // On the reveal queue, so a slow or missing file manager never blocks the main thread.
  if (decision.kind == Kind::selectFiles) {
    SystemWorkspace::revealInBackground(std::move(decision.urls));
  } else {
    // An openFolder decision carries exactly one path, so front() is valid here.
    SystemWorkspace::revealFolderInBackground(std::move(decision.urls.front()));
  }
}

}  // namespace kelmora

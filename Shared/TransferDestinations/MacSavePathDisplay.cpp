/*
 * Turns folder paths and stored breadcrumbs into short text for display. Paths are cut at slashes
 * and lose their home prefix, then the remaining components are joined with the separator; text
 * that already contains the separator is handled piece by piece instead. When no component
 * remains, the title function supplies the fallback. The functions keep no results between calls.
 */
#include "Shared/TransferDestinations/MacSavePathDisplay.hpp"

#include <array>

#include "Shared/Folders/FilesFolderDisplayPath.hpp"
#include "Shared/Text/StringCatalog.hpp"
#include "Shared/Text/TextCollator.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::MacSavePathDisplay {

namespace {

// Keeps empty pieces: "/a//b" split by "/" gives "", "a", "", "b", and the callers filter them.
// `by` must not be empty, since `start` would then stop advancing and the loop would not end.
std::vector<std::string> split(std::string_view text, std::string_view by) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(by, start);
    out.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + by.size();
  }
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// Pieces trimmed, empty ones dropped.
std::vector<std::string> breadcrumbPieces(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& piece : split(text, separator)) {
    if (std::string trimmed = trimmingWhitespaceAndNewlines(piece); !trimmed.empty())
      out.push_back(std::move(trimmed));
  }
  return out;
}

bool isDisplayBreadcrumb(std::string_view text) {
  // Trimming comes first, so a separator at the very end does not count: "a › " becomes "a ›",
  // which lacks the closing space.
  return trimmingWhitespaceAndNewlines(text).find(separator) != std::string::npos;
}

std::string appendComponent(std::string_view base, std::string_view component) {
  const std::string b = trimmingWhitespaceAndNewlines(base);
  const std::string c = trimmingWhitespaceAndNewlines(component);
  if (!c.empty() && !b.empty()) return b + std::string(separator) + c;
  if (!c.empty()) return c;
  return b;
}

// As a file-system path's last component: trailing slashes ignored, "/" for the root.
std::string lastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool namesUsersFolder(std::string_view piece) {
  static constexpr std::array<std::string_view, 5> kNames{"Users", "Benutzer", "Utilisateurs", "Utenti",
                                                          "Usuarios"};
  // One collator per thread, built on first use, so concurrent calls do not share it. Base
  // strength ignores case, so "users" matches "Users".
  thread_local const TextCollator collator({}, {CollationStrength::base, false});
  for (const auto name : kNames) {
    if (collator.compare(piece, name) == 0) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> homeRelativeComponents(std::string_view path) {
  std::string p = trimmingWhitespaceAndNewlines(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::string_view rest = p;
  if (rest.starts_with("~/")) {
    rest.remove_prefix(2);
  } else if (rest == "~") {
    return {};
  }
  std::vector<std::string> pieces;
  for (auto& piece : split(rest, "/")) {
    if (!piece.empty()) pieces.push_back(std::move(piece));
  }
  // The size checks make sure a piece remains: "/Users/ann/Pictures" has 3 and gives Pictures,
  // while "/Users/ann" has 2 and keeps both. "/private/var/mobile/Docs" has 4 and gives Docs.
  if (pieces.size() > 2 && pieces[0] == "Users") {
    pieces.erase(pieces.begin(), pieces.begin() + 2);
  } else if (pieces.size() > 3 && pieces[0] == "private" && pieces[1] == "var" && pieces[2] == "mobile") {
    pieces.erase(pieces.begin(), pieces.begin() + 3);
  }
  return pieces;
}

std::string folderTitle(const StringCatalog& catalog, std::string_view path) {
  const auto components = homeRelativeComponents(path);
  if (!components.empty() && !components.back().empty()) return components.back();
  // Reached when no component is left: "/" gives "/" and "~" gives "~", while an empty path ends
  // at the catalog text.
  if (std::string last = lastPathComponent(path); !last.empty()) return last;
  return catalog.text("destination.folder");
}

std::string breadcrumb(const StringCatalog& catalog, std::string_view path) {
  const auto components = homeRelativeComponents(path);
  return components.empty() ? folderTitle(catalog, path) : join(components);
}

std::string breadcrumb(const StringCatalog& catalog, std::string_view root,
                       const std::optional<std::string>& subfolder) {
  // A breadcrumb must not go through the path split, which would take it for a single component or
  // cut it at a slash inside a name.
  if (isDisplayBreadcrumb(root)) return appendComponent(root, subfolder.value_or(""));
  auto components = homeRelativeComponents(root);
  if (subfolder) {
    if (std::string trimmed = trimmingWhitespaceAndNewlines(*subfolder); !trimmed.empty()) {
      components.push_back(std::move(trimmed));
    }
  }
  return components.empty() ? folderTitle(catalog, root) : join(components);
}

std::string leafTitle(const StringCatalog& catalog, std::string_view display) {
  // Tested before `folderTitle`, which cuts only at slashes and would return "a › b" whole.
  if (isDisplayBreadcrumb(display)) {
    const auto pieces = breadcrumbPieces(display);
    if (!pieces.empty()) return pieces.back();
  }
  return folderTitle(catalog, display);
}

std::optional<std::string> sanitizedDisplayBreadcrumb(const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  std::string trimmed = trimmingWhitespaceAndNewlines(*stored);
  // Raw locations are refused here, whereas `userFacingDisplayBreadcrumb` converts them.
  if (trimmed.empty() || FilesFolderDisplayPath::looksLikeRawPOSIXLocation(trimmed)) return std::nullopt;
  return trimmed;
}

std::string userFacingDisplayBreadcrumb(const StringCatalog& catalog, std::string_view stored) {
  const std::string trimmed = trimmingWhitespaceAndNewlines(stored);
  if (trimmed.empty()) return trimmed;
  if (FilesFolderDisplayPath::looksLikeRawPOSIXLocation(trimmed)) return breadcrumb(catalog, trimmed);
  if (trimmed.find(separator) == std::string::npos) return trimmed;
  const auto pieces = breadcrumbPieces(trimmed);
  if (pieces.size() < 3) return trimmed;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!namesUsersFolder(pieces[i])) continue;
    // The users folder, the account name after it and everything before them go only if something
    // follows. "Mac › Benutzer › ann › Bilder" has 4 pieces with i = 1 and gives "Bilder"; "Mac ›
    // Users › ann" has 3, so i + 2 reaches the end and the text stays whole.
    if (i + 2 >= pieces.size()) return trimmed;
    return join(std::vector<std::string>(pieces.begin() + static_cast<std::ptrdiff_t>(i + 2), pieces.end()));
  }
  return trimmed;
}

}  // namespace kelmora::MacSavePathDisplay

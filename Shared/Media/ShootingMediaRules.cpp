/*
 * Answers questions about media files from their names and from existence flags the caller passes
 * in. The name rules build on each other: the last path component is isolated, its extension
 * period located, and the extension lower-cased before it is compared with the tables. The
 * remaining functions judge an asset's health, repair a paired name, list unreferenced files and
 * choose a free export name.
 */
#include "Shared/Media/ShootingMediaRules.hpp"

#include "Shared/Text/UnicodeText.hpp"

#include <fmt/format.h>
#include <algorithm>

namespace kelmora {

namespace {
// Trailing slashes are dropped first, so "a/b.mov/" gives "b.mov", while a lone "/" stays as it
// is. The result is a view into the argument's own characters, which deletingPathExtension relies
// on to compute an offset.
std::string_view lastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  if (slash != std::string_view::npos && path.size() > 1) path.remove_prefix(slash + 1);
  return path;
}

// Offset of the extension's period within the last component, or npos. A period that opens the name
// (a hidden file) or ends it gives no extension.
std::size_t extensionPeriod(std::string_view component) {
  // The last period decides, so "a.tar.gz" has the extension "gz", while ".profile" and "clip."
  // have none.
  const auto dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == component.size()) return std::string_view::npos;
  return dot;
}
}  // namespace

// The comparison is exact, so "DNG" is not found. Lower-case the extension first, as isRawFilename
// does.
bool ShootingMediaRules::isRawExtension(std::string_view extension) {
  return std::ranges::find(kRawExtensions, extension) != kRawExtensions.end();
}

std::string ShootingMediaRules::pathExtension(std::string_view filename) {
  const auto component = lastComponent(filename);
  const auto dot = extensionPeriod(component);
  if (dot == std::string_view::npos) return {};
  return std::string(component.substr(dot + 1));
}

std::string ShootingMediaRules::deletingPathExtension(std::string_view filename) {
  const auto component = lastComponent(filename);
  const auto dot = extensionPeriod(component);
  // Without an extension the argument comes back unchanged, trailing slashes included.
  if (dot == std::string_view::npos) return std::string(filename);
  // Pointer subtraction turns the period's place in the component into a place in the full path.
  // For "shots/IMG.DNG" the component starts at 6 and its period is at 3, so the cut at 9 leaves
  // "shots/IMG".
  const auto cut = static_cast<std::size_t>(component.data() - filename.data()) + dot;
  return std::string(filename.substr(0, cut));
}

std::string ShootingMediaRules::lowercasedExtension(std::string_view filename) {
  return lowercased(pathExtension(filename));
}

bool ShootingMediaRules::isRawFilename(std::string_view filename) {
  return isRawExtension(lowercasedExtension(filename));
}

bool ShootingMediaRules::isVideoContainer(std::string_view filename) {
  return std::ranges::find(kVideoExtensions, lowercasedExtension(filename)) != kVideoExtensions.end();
}

std::optional<ShootingMediaType> ShootingMediaRules::singleFileType(std::string_view filename) {
  if (isVideoContainer(filename)) return ShootingMediaType::video;
  return std::nullopt;
}

ShootingMediaRules::AssetHealth ShootingMediaRules::health(ShootingMediaType type, bool primaryExists,
                                                           bool pairedExists, bool thumbnailExists) {
  AssetHealth h;
  h.missingPrimary = !primaryExists;
  // pairedExists counts only for a Live Photo; a still or a video is not faulted for lacking a
  // paired file. A missing thumbnail is reported but does not make the asset fatal.
  h.missingPaired = type == ShootingMediaType::livePhoto && !pairedExists;
  h.missingThumbnail = !thumbnailExists;
  h.fatal = h.missingPrimary || h.missingPaired;
  return h;
}

std::optional<std::string> ShootingMediaRules::repairedPairedName(
    ShootingMediaType type, const std::optional<std::string>& pairedName, bool fileExists) {
  // An empty paired name is passed through as an empty string and is not turned into none.
  if (type == ShootingMediaType::livePhoto && pairedName && !pairedName->empty() && !fileExists) {
    return std::nullopt;
  }
  return pairedName;
}

std::vector<std::string> ShootingMediaRules::unreferencedOriginals(const std::vector<std::string>& entries,
                                                                   const std::set<std::string>& referenced) {
  std::vector<std::pair<std::string, std::string>> kept;  // (NFC key, name)
  for (const auto& entry : entries) {
    // Membership is tested on the name's own bytes; the NFC form serves only as the sort key. Two
    // spellings of one name, composed and decomposed, are therefore separate entries that tie in
    // the sort and keep their input order.
    if (!referenced.contains(entry)) kept.emplace_back(normalizedNFC(entry), entry);
  }
  // UTF-8 byte order is code point order.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  names.reserve(kept.size());
  for (auto& [key, name] : kept) names.push_back(std::move(name));
  return names;
}

std::string ShootingMediaRules::exportFilename(const std::string& preferred,
                                               const std::set<std::string>& existing) {
  if (!existing.contains(preferred)) return preferred;
  const std::string stem = deletingPathExtension(preferred);
  const std::string extension = pathExtension(preferred);
  // Numbering starts at 2, since the unnumbered name counts as the first. With "a.jpg" and
  // "a-2.jpg" taken, "a.jpg" becomes "a-3.jpg". The set is finite, so the loop ends. It is not
  // updated here: a caller naming several files must add each result before asking again.
  for (unsigned long long n = 2;; ++n) {
    std::string candidate =
        extension.empty() ? fmt::format("{}-{}", stem, n) : fmt::format("{}-{}.{}", stem, n, extension);
    if (!existing.contains(candidate)) return candidate;
  }
}

}  // namespace kelmora

/*
 * Turns a flat list of import candidates into import groups in two passes. The first indexes
 * stills and videos by trimmed identifier; the second walks the list in its own order and emits a
 * pair or a single, with a set of used ids keeping a file out of a second group.
 */
#include "Shared/Transfer/ShootingImportPairing.hpp"

#include <map>
#include <set>

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::ShootingImportPairing {

namespace {

std::optional<std::string> keyOf(const ShootingImportCandidate& candidate) {
  // A blank identifier counts as none, so files with blank identifiers are not matched to each
  // other.
  if (!candidate.contentIdentifier) return std::nullopt;
  std::string key = trimmingWhitespaceAndNewlines(*candidate.contentIdentifier);
  if (key.empty()) return std::nullopt;
  return key;
}

}  // namespace

std::vector<ShootingImportGroup> groups(const std::vector<ShootingImportCandidate>& candidates) {
  // The pointers refer into `candidates`, which must not change while the maps are in use.
  std::map<std::string, std::vector<const ShootingImportCandidate*>> stills;
  std::map<std::string, std::vector<const ShootingImportCandidate*>> videos;
  for (const auto& candidate : candidates) {
    const auto key = keyOf(candidate);
    if (!key) continue;
    if (candidate.kind == ShootingMediaType::photo) {
      stills[*key].push_back(&candidate);
    } else if (candidate.kind == ShootingMediaType::video) {
      videos[*key].push_back(&candidate);
    }
  }

  std::vector<ShootingImportGroup> result;
  std::set<std::string> used;
  for (const auto& candidate : candidates) {
    if (used.contains(candidate.id)) continue;
    if (const auto key = keyOf(candidate)) {
      const auto still = stills.find(*key);
      const auto video = videos.find(*key);
      // Both counts must be exactly one: with stills A and B and video C under one key, the still
      // count is 2 and all three come out as singles.
      if (still != stills.end() && still->second.size() == 1 && video != videos.end() &&
          video->second.size() == 1 && !used.contains(still->second.front()->id) &&
          !used.contains(video->second.front()->id)) {
        result.push_back({{*still->second.front(), *video->second.front()}, ShootingMediaType::livePhoto});
        used.insert(still->second.front()->id);
        used.insert(video->second.front()->id);
        continue;
      }
    }
    result.push_back(
        {{candidate},
         candidate.kind == ShootingMediaType::video ? ShootingMediaType::video : ShootingMediaType::photo});
    used.insert(candidate.id);
  }
  return result;
}

}  // namespace kelmora::ShootingImportPairing

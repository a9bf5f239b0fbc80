/*
 * Looks up the review marks of the asked photos in one JSON file. A missing, oversized or
 * malformed file ends in the same empty result as a file without marks, so callers cannot tell
 * these apart.
 */
#include "Mac/Store/ShootingReviewSource.hpp"

#include <nlohmann/json.hpp>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Json/JsonDocument.hpp"

namespace kelmora::ShootingStorageEngine {

namespace {
constexpr std::size_t kMaxFlagsFileBytes = 256 * 1024 * 1024;
}

std::map<std::string, PortableShootingReview> reviewsByPhoto(const std::filesystem::path& file,
                                                             const std::set<std::string>& photoIDs) {
  std::map<std::string, PortableShootingReview> result;
  if (photoIDs.empty()) return result;
  auto text = FileSystem::readTextFile(file, kMaxFlagsFileBytes);
  if (!text) return result;
  auto parsed = parseJsonText(*text);
  if (!parsed || !parsed->is_object()) return result;
  auto photos = parsed->find("photos");
  if (photos == parsed->end() || !photos->is_object()) return result;
  // Goes by the asked IDs, so entries of other photos are never decoded: asked for a and b with
  // only b in the file, the result holds b alone.
  for (const auto& id : photoIDs) {
    auto entry = photos->find(id);
    if (entry == photos->end()) continue;
    if (auto review = decodeJsonValue<PortableShootingReview>(*entry)) result.emplace(id, std::move(*review));
  }
  return result;
}

}  // namespace kelmora::ShootingStorageEngine

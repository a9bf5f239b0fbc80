#include "Mac/Store/ShootingReviewSource.hpp"

#include <nlohmann/json.hpp>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Json/JsonDocument.hpp"

namespace kelmora::ShootingStorageEngine {

namespace {
constexpr std::size_t kMaxFlagsFileBytes = 256 * 1024 * 1024;
}  // namespace

std::map<std::string, PortableShootingReview> reviewsByPhoto(const std::filesystem::path& file,
                                                             const std::set<std::string>& photoIDs) {
  std::map<std::string, PortableShootingReview> reviews;
  if (photoIDs.empty()) return reviews;
  auto text = FileSystem::readTextFile(file, kMaxFlagsFileBytes);
  if (!text) return reviews;
  auto parsed = parseJsonText(*text);
  if (!parsed || !parsed->is_object()) return reviews;
  auto photos = parsed->find("photos");
  if (photos == parsed->end() || !photos->is_object()) return reviews;
  for (const std::string& id : photoIDs) {
    auto entry = photos->find(id);
    if (entry == photos->end()) continue;
    try {
      reviews[id] = entry->get<PortableShootingReview>();
    } catch (const std::exception&) {
      // An entry this program cannot read is left out; the others still count.
    }
  }
  return reviews;
}

}  // namespace kelmora::ShootingStorageEngine

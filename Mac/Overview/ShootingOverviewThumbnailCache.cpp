#include "Mac/Overview/ShootingOverviewThumbnailCache.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Overview/OverviewThumbnailFileName.hpp"

namespace kelmora::ShootingOverviewThumbnailCache {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
constexpr std::size_t kMaxThumbnailBytes = 16 * 1024 * 1024;

bool isRegularFile(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The photo's thumbnail as the persistent thumbnails are made (a video's poster frame, else the image
// shrunk on load), written atomically over whatever is there.
bool make(const fs::path& source, const fs::path& to) {
  constexpr int size = ShootingThumbnailStore::kFilmstripMaxPixel;
  const ImageBitmapRef image = ShootingMediaRules::isVideoContainer(source.filename().string())
                                   ? ShootingThumbnailStore::videoPoster(source, size)
                                   : ShootingThumbnailStore::thumbnail(source, size);
  if (!image) return false;
  ImageEncodeOptions options;
  options.quality = ShootingThumbnailStore::kJpegQuality;
  auto bytes = ImageEncoder::encode(*image, options);
  return bytes && FileSystem::writeAtomically(to, std::span<const std::uint8_t>(*bytes)).has_value();
}

void writeManifest(const fs::path& path, const std::vector<std::string>& ids) {
  const nlohmann::json json = {{"version", 1}, {"photoIDs", ids}};
  std::string text;
  try {
    text = json.dump();
  } catch (const nlohmann::json::exception&) {
    return;  // an ID that is not UTF-8
  }
  // A disposable cache: a manifest not written makes the next look rebuild the thumbnails.
  (void)FileSystem::writeAtomically(path, std::string_view(text));
}

}  // namespace

fs::path file(const fs::path& directory, const std::string& photoID) {
  return directory / ShootingStorageEngine::overviewThumbnailFileName(photoID);
}

std::optional<Manifest> readManifest(const fs::path& directory) {
  auto text = FileSystem::readTextFile(directory / "manifest.json", kMaxManifestBytes);
  if (!text) return std::nullopt;
  const nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  auto version = json.find("version");
  auto ids = json.find("photoIDs");
  if (version == json.end() || !version->is_number_integer() || ids == json.end() || !ids->is_array()) {
    return std::nullopt;
  }
  Manifest manifest;
  manifest.version = version->get<std::int64_t>();
  for (const nlohmann::json& id : *ids) {
    if (!id.is_string()) return std::nullopt;
    manifest.photoIDs.push_back(id.get<std::string>());
  }
  return manifest;
}

void apply(const fs::path& directory, const std::vector<std::string>& desired,
           const std::vector<std::string>& generate, const std::map<std::string, fs::path>& sources,
           bool trustExisting) {
  // The folder lives in the shooting's container: a job that runs after the shooting was deleted must
  // not bring the container back.
  if (!FileSystem::createDirectoriesWithin(directory.parent_path(), directory)) return;
  for (const std::string& id : generate) {
    auto source = sources.find(id);
    if (source == sources.end()) continue;
    const fs::path target = file(directory, id);
    if (trustExisting && isRegularFile(target)) continue;
    (void)make(source->second, target);
  }
  std::vector<std::string> present;
  for (const std::string& id : desired) {
    if (isRegularFile(file(directory, id))) present.push_back(id);
  }
  writeManifest(directory / "manifest.json", present);
}

void mirror(const fs::path& directory, const fs::path& to) {
  auto manifest = readManifest(directory);
  if (!manifest) return;
  if (!FileSystem::createDirectories(to)) return;
  for (const std::string& id : manifest->photoIDs) {
    auto bytes = FileSystem::readFile(file(directory, id), kMaxThumbnailBytes);
    // Disposable cache copies: one not written is made again from its photo.
    if (bytes) (void)FileSystem::writeAtomically(file(to, id), std::span<const std::uint8_t>(*bytes));
  }
  if (auto bytes = FileSystem::readFile(directory / "manifest.json", kMaxManifestBytes)) {
    // A manifest not copied makes the next look rebuild the copied cache.
    (void)FileSystem::writeAtomically(to / "manifest.json", std::span<const std::uint8_t>(*bytes));
  }
}

}  // namespace kelmora::ShootingOverviewThumbnailCache

#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"

#include <charconv>
#include <map>
#include <mutex>

#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Overview/OverviewThumbnailFileName.hpp"

namespace kelmora::ShootingDevelopedThumbnailCache {

namespace fs = std::filesystem;

namespace {

// Never destroyed: writes may still be queued while the process exits.
struct Claims {
  std::mutex lock;
  std::map<std::string, std::string> claimed;  // guarded by lock
};

Claims& claims() {
  static auto* table = new Claims;
  return *table;
}

// True when the photo has no claim or its claim is `key`.
bool claimAllows(const std::string& photoID, const std::string& key) {
  Claims& table = claims();
  std::lock_guard guard(table.lock);
  const auto it = table.claimed.find(photoID);
  return it == table.claimed.end() || it->second == key;
}

fs::path tokenFile(const fs::path& thumbnail) {
  return fs::path(thumbnail.string() + ".token");
}

}  // namespace

const DispatchQueue& writeQueue() {
  static const auto* queue = new DispatchQueue(
      DispatchQueue::serial(std::string(AppBrand::reverseDomainIdentifier) + ".developed-thumb-write"));
  return *queue;
}

std::optional<fs::path> directory(const fs::path& original) {
  const fs::path parent = original.parent_path();
  if (parent.filename() != "Originals") return std::nullopt;
  return parent.parent_path() / "Thumbnails" / "Developed";
}

std::optional<fs::path> file(const fs::path& original, std::string_view photoID) {
  auto folder = directory(original);
  if (!folder) return std::nullopt;
  return *folder / ShootingStorageEngine::overviewThumbnailFileName(photoID);
}

std::optional<Token> parseToken(std::string_view text) {
  const std::size_t firstEnd = text.find('\n');
  if (firstEnd == std::string_view::npos) return std::nullopt;
  std::string_view first = text.substr(0, firstEnd);
  std::string_view rest = text.substr(firstEnd + 1);
  const std::string_view key = rest.substr(0, rest.find('\n'));
  if (!first.empty() && first.front() == '+') first.remove_prefix(1);
  if (first.empty() || first.front() == '+') return std::nullopt;
  std::int64_t schema = 0;
  const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), schema);
  if (error != std::errc() || end != first.data() + first.size()) return std::nullopt;
  return Token{schema, std::string(key)};
}

bool isCurrent(const fs::path& original, std::string_view photoID, std::string_view renderKey) {
  const auto thumbnail = file(original, photoID);
  if (!thumbnail) return false;
  std::error_code ec;
  if (!fs::is_regular_file(*thumbnail, ec)) return false;
  const auto text = FileSystem::readTextFile(tokenFile(*thumbnail), 4096);
  if (!text) return false;
  const auto token = parseToken(*text);
  return token && token->schema == 1 && token->key == renderKey;
}

ImageBitmapRef load(const fs::path& original, std::string_view photoID, std::string_view renderKey) {
  if (!isCurrent(original, photoID, renderKey)) return nullptr;
  const auto thumbnail = file(original, photoID);
  auto decoded = ImageReader::decode(*thumbnail);
  if (!decoded || decoded->bitmap->width() < 1 || decoded->bitmap->height() < 1) return nullptr;
  return decoded->bitmap;
}

void claim(const std::string& photoID, const std::string& renderKey) {
  Claims& table = claims();
  std::lock_guard guard(table.lock);
  table.claimed.insert_or_assign(photoID, renderKey);
}

std::optional<std::string> claimedKey(const std::string& photoID) {
  Claims& table = claims();
  std::lock_guard guard(table.lock);
  const auto it = table.claimed.find(photoID);
  if (it == table.claimed.end()) return std::nullopt;
  return it->second;
}

void storeIfClaimed(ImageBitmapRef image, const fs::path& original, const std::string& photoID,
                    const std::string& renderKey) {
  if (!image) return;
  claim(photoID, renderKey);
  // A photo removed meanwhile has lost its claim: its files must not come back.
  writeQueue().async([image = std::move(image), original, photoID, renderKey] {
    if (claimedKey(photoID) == renderKey) store(image, original, photoID, renderKey);
  });
}

bool store(const ImageBitmapRef& image, const fs::path& original, const std::string& photoID,
           const std::string& renderKey) {
  const auto thumbnail = file(original, photoID);
  if (!thumbnail || !image) return false;
  const ImageBitmapRef fitted = ShootingScreenProxyMaker::makeScreenProxyCGImage(image, maxPixel);
  if (!fitted) return false;
  auto bytes = ImageEncoder::encode(*fitted, {.format = ImageEncodeFormat::jpeg, .quality = jpegQuality});
  if (!bytes) return false;
  // Thumbnails/Developed inside the shooting's container, which a late write must not bring back.
  const fs::path container = thumbnail->parent_path().parent_path().parent_path();
  if (!FileSystem::createDirectoriesWithin(container, thumbnail->parent_path())) return false;
  // A newer claim that arrived while this one was encoded keeps the file.
  if (!claimAllows(photoID, renderKey)) return false;
  // The token goes before the picture it names is replaced: a failure between the steps leaves a
  // picture without a token (a miss), never the new picture under the old key.
  const fs::path token = tokenFile(*thumbnail);
  if (auto removed = FileSystem::remove(token); !removed && removed.error() != FileSystemError::notFound) {
    return false;
  }
  if (!FileSystem::writeAtomically(*thumbnail, std::span<const std::uint8_t>(*bytes))) return false;
  return FileSystem::writeAtomically(token, "1\n" + renderKey + "\n").has_value();
}

void remove(const fs::path& original, const std::string& photoID) {
  if (const auto thumbnail = file(original, photoID)) {
    // The photo is leaving its shooting: a thumbnail or token that stays is never shown for it again.
    (void)FileSystem::remove(*thumbnail);
    (void)FileSystem::remove(tokenFile(*thumbnail));
  }
  Claims& table = claims();
  std::lock_guard guard(table.lock);
  table.claimed.erase(photoID);
}

}  // namespace kelmora::ShootingDevelopedThumbnailCache

/*
 * Finds the size a row shows by way of a token made from the shooting's update time, counts and
 * container path. A remembered size is shown at once; otherwise the cache is asked and answers
 * later through a callback. The held token links the two: it is replaced before the cache is
 * asked, and an answer counts only while an equal token is still held.
 */
#include "Mac/Overview/ShootingRowSizeSlot.hpp"

#include <charconv>

#include "Shared/Overview/ShootingOverviewMetaLine.hpp"

namespace kelmora {

std::shared_ptr<ShootingRowSizeSlot> ShootingRowSizeSlot::make(ShootingContainerSizeCache& cache,
                                                               ContainerOf containerOf) {
  return std::shared_ptr<ShootingRowSizeSlot>(new ShootingRowSizeSlot(cache, std::move(containerOf)));
}

ShootingRowSizeSlot::ShootingRowSizeSlot(ShootingContainerSizeCache& cache, ContainerOf containerOf)
    : cache_(cache), containerOf_(std::move(containerOf)) {}

void ShootingRowSizeSlot::show(std::optional<std::int64_t> value) {
  // An equal value is not assigned, so it does not touch the published property.
  if (*bytes != value) bytes = value;
}

void ShootingRowSizeSlot::refresh(const UUID& sessionID, Date updatedAt, std::int64_t photos,
                                  std::int64_t livePhotos, std::int64_t videos, std::int64_t groups) {
  const std::optional<std::filesystem::path> container =
      containerOf_ ? containerOf_(sessionID) : std::nullopt;
  auto next = ShootingContainerSizeToken::make(updatedAt, photos, livePhotos, videos, groups,
                                               container ? container->string() : std::string());
  const std::optional<ShootingContainerSizeToken> previous = std::move(token_);
  // Stored before resolve is called, so the callback compares against the new token however early
  // it runs.
  token_ = next;
  if (!next) {
    show(std::nullopt);
    return;
  }
  if (auto cached = cache_.cachedBytes(sessionID, *next)) {
    show(cached);
    return;
  }
  if (!previous || !(*previous == *next)) show(std::nullopt);
  std::weak_ptr<ShootingRowSizeSlot> weak = weak_from_this();
  // Copied so that the lookup handed to the cache does not reach into this object, which may be
  // gone by then.
  ContainerOf containerOf = containerOf_;
  cache_.resolve(
      sessionID, *next,
      [containerOf, sessionID]() -> std::optional<std::filesystem::path> {
        return containerOf ? containerOf(sessionID) : std::nullopt;
      },
      [weak, token = *next](std::optional<std::int64_t> result) {
        auto self = weak.lock();
        if (!self || !self->token_ || !(*self->token_ == token)) return;
        self->show(result);
      });
}

void ShootingRowSizeSlot::refresh(const ShootingsOverviewRow& row) {
  ShootingHistoryLiveSummary counts;
  counts.photoCount = row.photoCount;
  counts.livePhotoCount = row.livePhotoCount;
  counts.videoCount = row.videoCount;
  // Of 10 entries with 2 Live Photos and 1 video, 7 are passed on as photos.
  refresh(row.id, row.contentUpdatedAt, ShootingOverviewMetaLine::stillCount(counts), row.livePhotoCount,
          row.videoCount, row.liveGroupCount);
}

std::string ShootingRowSizeSlot::sizeIdentity(const ShootingsOverviewRow& row) {
  char buffer[64];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, row.contentUpdatedAt.secondsSinceReferenceDate(),
                    std::chars_format::fixed);
  std::string identity = row.id.string();
  identity += '|';
  // If the time does not fit the buffer, its field stays empty.
  identity.append(buffer, error == std::errc() ? end : buffer);
  for (std::int64_t count : {row.photoCount, row.livePhotoCount, row.videoCount, row.liveGroupCount}) {
    // The separator keeps counts apart: 1 and 23 give "|1|23", while 12 and 3 give "|12|3".
    identity += '|';
    identity += std::to_string(count);
  }
  identity += '|';
  identity += row.liveStorageCompact;
  identity += row.liveStorageUnavailable ? "|1" : "|0";
  return identity;
}

}  // namespace kelmora

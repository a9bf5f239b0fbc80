#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Mac/Overview/ShootingContainerSizeCache.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Overview/ShootingsOverviewSections.hpp"

namespace kelmora {

// The container size one overview row shows: a row view owns one (made with shared ownership, so late
// answers find it gone) and refreshes it when it appears and when its sizeIdentity changes. Main queue.
class ShootingRowSizeSlot : public ObservableObject,
                            public std::enable_shared_from_this<ShootingRowSizeSlot> {
 public:
  // The store's container folder of a shooting, asked when the token is made and again (on the cache's
  // queue) when a measurement is needed; none while the store cannot say.
  using ContainerOf = std::function<std::optional<std::filesystem::path>(const UUID&)>;

  static std::shared_ptr<ShootingRowSizeSlot> make(ShootingContainerSizeCache& cache,
                                                   ContainerOf containerOf);

  // The size to show; none while it is unknown or being measured.
  Published<std::optional<std::int64_t>> bytes{*this};
  const std::optional<ShootingContainerSizeToken>& token() const { return token_; }

  // Shows the remembered size for the new token at once; otherwise empties the shown size when the
  // token changed (an unchanged token keeps it) and asks the cache, taking only an answer for the
  // token it still holds.
  void refresh(const UUID& sessionID, Date updatedAt, std::int64_t photos, std::int64_t livePhotos,
               std::int64_t videos, std::int64_t groups);
  // refresh with a row's values (its still count: all entries less Live Photos and videos).
  void refresh(const ShootingsOverviewRow& row);

  // "<UUID>|<update time as seconds since 2001, shortest>|photos|livePhotos|videos|groups|<compact>|0/1":
  // a change of it means the row must look its size up again.
  static std::string sizeIdentity(const ShootingsOverviewRow& row);

 private:
  ShootingRowSizeSlot(ShootingContainerSizeCache& cache, ContainerOf containerOf);
  void show(std::optional<std::int64_t> value);

  ShootingContainerSizeCache& cache_;
  ContainerOf containerOf_;
  std::optional<ShootingContainerSizeToken> token_;
};

}  // namespace kelmora

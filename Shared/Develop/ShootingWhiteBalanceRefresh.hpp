#pragma once

#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace kelmora {

// Which photos of a shooting render differently once a white-balance change is applied: the photos
// whose thumbnails and previews must be made again.
namespace ShootingWhiteBalanceRefresh {

struct Photo {
  std::string id;
  std::string filename;
  bool operator==(const Photo&) const = default;
};

// The five white-balance changes. `photo` and `renderedPhoto` with no balance remove the override.
namespace Action {
struct Shooting {
  std::optional<ShootingWhiteBalance> balance;
};
struct RenderedShooting {
  std::optional<ShootingRenderedWhiteBalance> balance;
};
struct PhotoOverride {
  std::string photoID;
  std::optional<ShootingWhiteBalance> balance;
};
struct RenderedPhotoOverride {
  std::string photoID;
  std::optional<ShootingRenderedWhiteBalance> balance;
};
// Every per-photo override (RAW and rendered) removed; `photoIDs` names the photos concerned and is not
// consulted by affectedIDs.
struct ApplyAll {
  std::set<std::string> photoIDs;
};
}  // namespace Action
using AnyAction = std::variant<Action::Shooting, Action::PhotoOverride, Action::RenderedShooting,
                               Action::RenderedPhotoOverride, Action::ApplyAll>;

// The state a change is applied to.
struct State {
  std::vector<Photo> photos;
  std::optional<ShootingWhiteBalance> shooting;
  std::map<std::string, ShootingWhiteBalance> overrides;
  std::optional<ShootingRenderedWhiteBalance> renderedShooting;
  std::map<std::string, ShootingRenderedWhiteBalance> renderedOverrides;
};

// The IDs of `state.photos` whose effective balance differs before and after `action`: RAW files by
// their resolved RAW balance, rendered files (HEIC, HEIF, JPEG) by their resolved correction; other
// files never. A photo without an override follows the shooting value.
std::set<std::string> affectedIDs(const State& state, const AnyAction& action);

}  // namespace ShootingWhiteBalanceRefresh

}  // namespace kelmora

/*
 * Finds affected photos by comparison: the action is applied to a copy of the state, and each
 * photo's resolved balance is worked out from both states. The file name decides whether the RAW
 * or the rendered resolution is used, so a change on one side does not mark photos of the other.
 * Comparing resolved values instead of stored ones leaves out photos whose own override hides a
 * new shooting value.
 */
#include "Shared/Develop/ShootingWhiteBalanceRefresh.hpp"

#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"

namespace kelmora::ShootingWhiteBalanceRefresh {

namespace {

// Turns a missing ID into nullopt, which the resolution functions read as "no override".
template <class T>
std::optional<T> entry(const std::map<std::string, T>& map, const std::string& id) {
  auto found = map.find(id);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

// Visitor with one overload per action alternative. It writes through its reference, so it must be
// built on the copy, not on the caller's state.
struct Overloaded {
  State& state;
  void operator()(const Action::Shooting& change) const { state.shooting = change.balance; }
  void operator()(const Action::RenderedShooting& change) const { state.renderedShooting = change.balance; }
  void operator()(const Action::PhotoOverride& change) const {
    if (change.balance) {
      state.overrides[change.photoID] = *change.balance;
    } else {
      state.overrides.erase(change.photoID);
    }
  }
  void operator()(const Action::RenderedPhotoOverride& change) const {
    if (change.balance) {
      state.renderedOverrides[change.photoID] = *change.balance;
    } else {
      state.renderedOverrides.erase(change.photoID);
    }
  }
  // The shooting values stay, so every photo follows them afterwards.
  void operator()(const Action::ApplyAll&) const {
    state.overrides.clear();
    state.renderedOverrides.clear();
  }
};

}  // namespace

std::set<std::string> affectedIDs(const State& state, const AnyAction& action) {
  State after = state;
  std::visit(Overloaded{after}, action);
  std::set<std::string> affected;
  for (const auto& photo : state.photos) {
    switch (ShootingWhiteBalanceSurfaces::surface(photo.filename)) {
      case ShootingWhiteBalanceSurface::raw: {
        auto before =
            ShootingWhiteBalanceResolution::effective(state.shooting, entry(state.overrides, photo.id));
        auto now =
            ShootingWhiteBalanceResolution::effective(after.shooting, entry(after.overrides, photo.id));
        // Removing an override that equals the manual shooting value changes the map but not this
        // result, so the photo is not reported.
        if (before != now) affected.insert(photo.id);
        break;
      }
      case ShootingWhiteBalanceSurface::rendered: {
        auto before = ShootingRenderedWhiteBalanceResolution::correction(
            state.renderedShooting, entry(state.renderedOverrides, photo.id));
        auto now = ShootingRenderedWhiteBalanceResolution::correction(
            after.renderedShooting, entry(after.renderedOverrides, photo.id));
        if (before != now) affected.insert(photo.id);
        break;
      }
      case ShootingWhiteBalanceSurface::none:
        break;
    }
  }
  return affected;
}

}  // namespace kelmora::ShootingWhiteBalanceRefresh

#pragma once

#include <functional>
#include <optional>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The rule by which the live shooting moves from one shooting to another: the live one is ended
// first, and when the new one cannot be made live the previous one is made live again. Holds no lock;
// the two actions take what they need. Any thread.
namespace ShootingLiveSwitch {

enum class Outcome {
  activated,         // the new shooting is live
  restoredPrevious,  // the new one failed; the previously live shooting is live again
  failed,            // no shooting could be made live
};

// `activeID` is the live shooting now, if any; `endActive` ends it; `activate` makes a shooting live
// and answers whether that worked. With `newID` equal to `activeID` nothing is ended.
Outcome perform(const UUID& newID, const std::optional<UUID>& activeID,
                const std::function<void()>& endActive, const std::function<bool(const UUID&)>& activate);

}  // namespace ShootingLiveSwitch
}  // namespace kelmora

#pragma once

#include <optional>
#include <set>
#include <string>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

// What the shooting actions change of the live shooting and of what is kept of shootings in memory:
// the receiver's live side implements it over its coordinator and the review flags; tests implement it
// over the store. Every member is called on the main queue.
class ReceiverShootingLifecycle {
 public:
  virtual ~ReceiverShootingLifecycle() = default;

  // The live shooting as the published status has it.
  virtual std::optional<UUID> liveSessionID() = 0;
  // Ends the live shooting and tells the phones.
  virtual void endLive() = 0;
  // Makes an ended shooting live and tells the phones; none when refused.
  virtual std::optional<LiveShootingSession> reactivate(const UUID& sessionID) = 0;
  // A shooting was deleted, before the republication: what is kept of it in memory goes.
  virtual void shootingRemoved(const UUID& sessionID) = 0;
  // Another library is active, before the republication: nothing of the previous one may remain.
  virtual void libraryChanged() = 0;
  // Review flags of photos: a duplicate brings its copied marks in, a deletion forgets the photos'.
  virtual void adoptReview(const std::string& photoID, const PortableShootingReview& review) = 0;
  virtual void forgetReviewFlags(const std::set<std::string>& photoIDs) = 0;
};

}  // namespace kelmora

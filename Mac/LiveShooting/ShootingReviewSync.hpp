#pragma once

#include <functional>
#include <set>
#include <string>

#include "Shared/Foundation/Date.hpp"

namespace kelmora {

class LiveShootingStore;
class ShootingPhotoFlags;

// Keeps the review marks of the review-flag store and the `reviews` of the active library's shootings
// together. `pull` adopts every shooting's reviews into the flags (the shooting wins; of two shootings
// that review one photo, the older one); `push`, run after each change of the flags, writes a photo's
// marks into its shooting where they differ (the flags win) and tells the workspace which photo changed.
// A photo the flags hold no record for never has its shooting's review blanked: the push adopts that
// review instead (after a library switch, a transfer between shootings, a lost flag file).
//
// Main queue. The store's lock and the flags' lock are never held together. `store` and `flags`
// outlive this object.
class ShootingReviewSync {
 public:
  using NoteContentModified = std::function<void(const std::set<std::string>& photoIDs, Date at)>;

  ShootingReviewSync(LiveShootingStore& store, ShootingPhotoFlags& flags, NoteContentModified note);

  void pull();
  void push();

 private:
  LiveShootingStore& store_;
  ShootingPhotoFlags& flags_;
  NoteContentModified note_;
};

}  // namespace kelmora

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Versions/PortableShootingReview.hpp"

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
  // Reads again only the shootings changed since the last push and, in the others, looks only at the
  // photos whose marks changed, so its cost does not grow with the shootings the library holds.
  void push();

  // How many times a push read a shooting's marks from the store (for tests).
  std::uint64_t shootingReads() const { return shootingReads_; }

 private:
  // What the last push saw of a shooting.
  struct Seen {
    std::uint64_t revision = 0;
    std::vector<std::string> photoIDs;
    std::set<std::string> members;
    std::map<std::string, PortableShootingReview> reviews;
  };
  void pushPhoto(const UUID& sessionID, const Seen& seen, const std::string& photoID);

  LiveShootingStore& store_;
  ShootingPhotoFlags& flags_;
  NoteContentModified note_;
  std::map<UUID, Seen> seen_;
  std::uint64_t flagSerial_ = 0;
  std::uint64_t shootingReads_ = 0;
};

}  // namespace kelmora

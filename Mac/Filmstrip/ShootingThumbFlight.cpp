/*
 * Tracks thumbnail requests as text keys in two ordered sets, where the keys of one session and
 * photo lie side by side and are found by their common prefix. start() looks for such a run before
 * it adds a key; finish() clears the run from both sets and tells whether a reload had overtaken
 * it.
 */
#include "Mac/Filmstrip/ShootingThumbFlight.hpp"

#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

namespace {

bool hasPrefix(const std::string& key, const std::string& prefix) {
  return key.starts_with(prefix);
}

}  // namespace

std::string ShootingThumbFlight::prefix(const UUID& sessionID, std::string_view photoID) {
  std::string text = sessionID.string();
  text += '|';
  text += photoID;
  text += '|';
  return text;
}

std::string ShootingThumbFlight::key(const UUID& sessionID, std::string_view photoID,
                                     const std::optional<ShootingFileStamp>& stamp) {
  return prefix(sessionID, photoID) +
         (stamp ? ShootingPreviewPolicy::cacheIdentity(photoID, *stamp) : std::string("pending"));
}

ShootingThumbFlight::Admission ShootingThumbFlight::start(const UUID& sessionID, std::string_view photoID,
                                                          const std::optional<ShootingFileStamp>& stamp,
                                                          bool bypass) {
  const std::string head = prefix(sessionID, photoID);
  // The first key not below the prefix is the photo's own if it has one. The stamp plays no part
  // in the match, so a stamped request also joins a flight filed as "pending".
  for (auto it = inflight.lower_bound(head); it != inflight.end() && hasPrefix(*it, head); ++it) {
    if (!bypass) return Admission::joined;
    superseded.insert(*it);
    return Admission::superseded;
  }
  inflight.insert(key(sessionID, photoID, stamp));
  return Admission::started;
}

bool ShootingThumbFlight::finish(const UUID& sessionID, std::string_view photoID) {
  const std::string head = prefix(sessionID, photoID);
  bool wasSuperseded = false;
  for (auto it = superseded.lower_bound(head); it != superseded.end() && hasPrefix(*it, head);) {
    wasSuperseded = true;
    it = superseded.erase(it);
  }
  for (auto it = inflight.lower_bound(head); it != inflight.end() && hasPrefix(*it, head);)
    it = inflight.erase(it);
  return wasSuperseded;
}

}  // namespace kelmora

/*
 * Throttles the seeks of one scrub. The caller starts with begin, passes positions to drag, and
 * must report each finished seek through completeSeek, since drag issues nothing while one is in
 * flight.
 */
#include "Shared/Workspace/ShootingPlaybackScrub.hpp"

#include <cmath>

namespace kelmora {

ShootingPlaybackScrub::Began ShootingPlaybackScrub::begin(bool wasPlaying, double seconds, double now) {
  ShootingPlaybackScrub scrub;
  scrub.wasPlaying = wasPlaying;
  scrub.pendingSeconds = seconds;
  scrub.issuedSeconds = seconds;
  scrub.seekInFlight = true;
  scrub.lastIssueAt = now;
  return {scrub, seconds};
}

std::optional<double> ShootingPlaybackScrub::drag(double seconds, double now) {
  // Recorded before the checks, so a position that is held back still reaches completeSeek and
  // finish.
  pendingSeconds = seconds;
  if (seekInFlight || now - lastIssueAt < dragMinimumInterval) return std::nullopt;
  if (issuedSeconds && std::abs(seconds - *issuedSeconds) < minimumTargetChange) return std::nullopt;
  issuedSeconds = seconds;
  seekInFlight = true;
  lastIssueAt = now;
  return seconds;
}

std::optional<double> ShootingPlaybackScrub::completeSeek(double now) {
  seekInFlight = false;
  const double last = issuedSeconds.value_or(pendingSeconds);
  // Begun at 10 s at time 0 and dragged to 12 s: completion at 0.2 issues 12, completion at 0.1
  // issues none and leaves it to a later drag.
  if (std::abs(pendingSeconds - last) < minimumTargetChange || now - lastIssueAt < dragMinimumInterval) {
    return std::nullopt;
  }
  issuedSeconds = pendingSeconds;
  seekInFlight = true;
  lastIssueAt = now;
  return pendingSeconds;
}

}  // namespace kelmora

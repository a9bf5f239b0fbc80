#pragma once

#include <optional>

namespace kelmora {

// One scrub of the timeline: a drag issues at most one seek at a time, never more often than every
// `dragMinimumInterval`, skips targets closer than `minimumTargetChange` to the last one, and catches up
// with the latest dragged position when a seek completes. Times in seconds; `now` is any monotonic
// clock in seconds (the caller injects it). A plain value, owned by the player.
struct ShootingPlaybackScrub {
  static constexpr double dragMinimumInterval = 0.12;
  // Seeks issued while dragging may land this far before or after their target.
  static constexpr double dragToleranceSeconds = 0.35;
  // The seek that ends a scrub is exact.
  static constexpr double finalToleranceSeconds = 0;
  // A target closer than this to the last issued one is not worth a seek.
  static constexpr double minimumTargetChange = 0.05;

  bool wasPlaying = false;              // playback ran when the scrub began and resumes after it
  double pendingSeconds = 0;            // the latest position dragged to
  std::optional<double> issuedSeconds;  // the target of the last seek issued
  bool seekInFlight = false;
  double lastIssueAt = 0;

  struct Began;
  struct Finish {
    double seconds = 0;  // where the scrub ends
    bool resumes = false;
  };

  // The state of a scrub that begins at `seconds`, with its first seek (to `seconds`) in flight.
  static Began begin(bool wasPlaying, double seconds, double now);
  // Records the position; the target of a seek to issue now, or none.
  std::optional<double> drag(double seconds, double now);
  // The issued seek completed; the target of a follow-up seek to the latest position, or none.
  std::optional<double> completeSeek(double now);
  Finish finish() const { return {pendingSeconds, wasPlaying}; }

  friend bool operator==(const ShootingPlaybackScrub&, const ShootingPlaybackScrub&) = default;
};

struct ShootingPlaybackScrub::Began {
  ShootingPlaybackScrub scrub;
  double seekSeconds = 0;
};

}  // namespace kelmora

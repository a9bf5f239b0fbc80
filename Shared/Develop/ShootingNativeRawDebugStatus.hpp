#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Shared/Develop/ShootingRawDevelopWorkMetrics.hpp"
#include "Shared/Develop/ShootingRawViewerPolicies.hpp"

namespace kelmora {

// The status of the native RAW develop of the photo open in the viewer, folded from selection changes,
// the develop's progress and the viewer's swap by one pure reducer, and shown as one footer line.
// Events about another photo, selection generation or edit revision are ignored, so a late callback
// cannot disturb the status of the photo now shown. Values and pure functions only.

using ShootingNativeRawClock = std::chrono::steady_clock;

namespace ShootingNativeRawDebugPhase {
struct Idle {  // no photo tracked
  bool operator==(const Idle&) const = default;
};
struct NotRequired {  // not a RAW file
  bool operator==(const NotRequired&) const = default;
};
struct Waiting {  // a native develop is due after the start delay
  bool operator==(const Waiting&) const = default;
};
struct Running {
  ShootingNativeRawTrigger trigger = ShootingNativeRawTrigger::zoom;
  bool operator==(const Running&) const = default;
};
struct Ready {
  double durationSeconds = 0;
  bool operator==(const Ready&) const = default;
};
struct CacheHit {
  bool operator==(const CacheHit&) const = default;
};
struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};
struct Superseded {  // overtaken by newer work
  bool operator==(const Superseded&) const = default;
};
struct Failed {
  std::optional<std::string> detail;
  bool operator==(const Failed&) const = default;
};
using Value =
    std::variant<Idle, NotRequired, Waiting, Running, Ready, CacheHit, Cancelled, Superseded, Failed>;
}  // namespace ShootingNativeRawDebugPhase

struct ShootingNativeRawDebugSnapshot {
  std::string photoID;
  std::int64_t generation = 0;  // the selection generation the status belongs to
  std::int64_t revision = 0;    // the edit revision the status belongs to
  ShootingNativeRawDebugPhase::Value phase = ShootingNativeRawDebugPhase::Idle{};
  // When the current waiting or running phase began.
  std::optional<ShootingNativeRawClock::time_point> phaseStartedAt;
  bool viewerApplied = false;  // the viewer shows the native image
  bool operator==(const ShootingNativeRawDebugSnapshot&) const = default;

  // One line for the viewer footer, in German literals (never looked up in the string catalog).
  // `metrics` are those of the last develop, when known.
  std::string footerLabel(ShootingNativeRawClock::time_point now,
                          const std::optional<ShootingRawDevelopWorkMetrics>& metrics) const;
};

namespace ShootingNativeRawDebugStatusReducer {

namespace Events {
struct SelectionChanged {
  std::string photoID;
  std::int64_t generation = 0;
  std::int64_t revision = 0;
  bool isRaw = false;
  bool nativeAvailable = false;
  bool operator==(const SelectionChanged&) const = default;
};
struct FlightReuse {  // joined a develop that was already running
  ShootingNativeRawTrigger trigger = ShootingNativeRawTrigger::zoom;
  bool operator==(const FlightReuse&) const = default;
};
struct DevelopStarted {
  ShootingNativeRawTrigger trigger = ShootingNativeRawTrigger::zoom;
  bool operator==(const DevelopStarted&) const = default;
};
struct Ready {
  double durationSeconds = 0;
  bool operator==(const Ready&) const = default;
};
struct Failed {
  std::optional<std::string> detail;
  bool operator==(const Failed&) const = default;
};
struct WaitStarted {
  bool operator==(const WaitStarted&) const = default;
};
struct WaitCancelled {
  bool operator==(const WaitCancelled&) const = default;
};
struct Superseded {
  bool operator==(const Superseded&) const = default;
};
struct CacheHit {
  bool operator==(const CacheHit&) const = default;
};
struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};
struct ViewerApplied {
  bool operator==(const ViewerApplied&) const = default;
};
struct Cleared {
  bool operator==(const Cleared&) const = default;
};
}  // namespace Events

using Event =
    std::variant<Events::SelectionChanged, Events::FlightReuse, Events::DevelopStarted, Events::Ready,
                 Events::Failed, Events::WaitStarted, Events::WaitCancelled, Events::Superseded,
                 Events::CacheHit, Events::Cancelled, Events::ViewerApplied, Events::Cleared>;

// The snapshot after `event`. `matching…` name the photo, generation and revision the event is about;
// every event but a selection change and a clear needs them to equal the snapshot's (a non-empty photo).
ShootingNativeRawDebugSnapshot reduce(const ShootingNativeRawDebugSnapshot& snapshot, const Event& event,
                                      ShootingNativeRawClock::time_point now,
                                      const std::string& matchingPhotoID, std::int64_t matchingGeneration,
                                      std::int64_t matchingRevision);

}  // namespace ShootingNativeRawDebugStatusReducer

}  // namespace kelmora

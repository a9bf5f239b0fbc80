/*
 * Turns a stream of develop events into a snapshot, and the snapshot into a footer line. `reduce`
 * copies the snapshot it is given, lets the visitor arm for the event change the copy and returns
 * it, so the caller has to keep the result and pass it in with the next event. A selection change
 * sets the photo, generation and revision that later events are matched against, so it has to come
 * before they can take effect. `footerLabel` only reads that state, together with the time and
 * metrics it is handed.
 */
#include "Shared/Develop/ShootingNativeRawDebugStatus.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace kelmora {

namespace {

namespace NativePhase = ShootingNativeRawDebugPhase;
namespace NativeEvents = ShootingNativeRawDebugStatusReducer::Events;

// Inherits the call operator of each lambda, so `std::visit` picks the arm by the alternative's
// type. There is no catch-all arm, so a new phase or event does not compile until it gets an arm
// of its own.
template <class... Ts>
struct NativeRawVisitor : Ts... {
  using Ts::operator()...;
};
// g++ deduces an aggregate's arguments by itself; clang 16, which builds the fuzzers, needs the guide.
template <class... Ts>
NativeRawVisitor(Ts...) -> NativeRawVisitor<Ts...>;

// fmt formats without the locale, so the decimal separator is always a point.
std::string oneDecimal(double value) {
  return fmt::format("{:.1f}", value);
}

}  // namespace

std::string ShootingNativeRawDebugSnapshot::footerLabel(
    ShootingNativeRawClock::time_point now,
    const std::optional<ShootingRawDevelopWorkMetrics>& metrics) const {
  // Stays empty when the phase has no start time; the running arm tests for that.
  std::string elapsed;
  if (phaseStartedAt) {
    const double since = std::chrono::duration<double>(now - *phaseStartedAt).count();
    // A `now` earlier than the start shows as 0.0 s, not as a negative time.
    elapsed = oneDecimal(std::max(since, 0.0)) + " s";
  }
  std::string work;
  if (metrics) {
    // Carries its own leading separator, unlike `elapsed`, so the arms append it directly. A queue
    // wait of 300 ms and a RAW time of 1340 ms give " · Queue 0.3 s · RAW 1.3 s".
    work = " · Queue " + oneDecimal(double(metrics->queueWaitMs) / 1000) + " s · RAW " +
           oneDecimal(double(metrics->cirawMs) / 1000) + " s";
  }
  // Only the ready and cache-hit lines append this, so the flag can be set in another phase
  // without showing.
  const std::string shown = viewerApplied ? " · Native angezeigt" : "";
  return std::visit(
      NativeRawVisitor{
          [](const NativePhase::Idle&) -> std::string { return "RAW Native: —"; },
          [](const NativePhase::NotRequired&) -> std::string { return "RAW Native: Nicht erforderlich"; },
          [](const NativePhase::Waiting&) -> std::string { return "RAW Native: Wartet (500 ms)"; },
          [&](const NativePhase::Running& running) -> std::string {
            std::string line = "RAW Native: Läuft · ";
            line += running.trigger == ShootingNativeRawTrigger::zoom ? "Zoom" : "Auto";
            // Metrics win over the running clock: with both present, the elapsed time is left out.
            if (!work.empty()) return line + work;
            if (!elapsed.empty()) return line + " · " + elapsed;
            return line;
          },
          [&](const NativePhase::Ready& ready) -> std::string {
            // The event's own duration is the fallback, shown only without metrics.
            if (work.empty())
              return "RAW Native: Bereit · " + oneDecimal(ready.durationSeconds) + " s" + shown;
            return "RAW Native: Bereit" + work + shown;
          },
          [&](const NativePhase::CacheHit&) -> std::string { return "RAW Native: Cache-Hit" + shown; },
          [](const NativePhase::Cancelled&) -> std::string { return "RAW Native: Abgebrochen"; },
          [](const NativePhase::Superseded&) -> std::string { return "RAW Native: Überholt"; },
          [](const NativePhase::Failed& failed) -> std::string {
            // An empty detail counts as none, so the line never ends in a bare separator.
            if (!failed.detail || failed.detail->empty()) return "RAW Native: Fehlgeschlagen";
            return "RAW Native: Fehlgeschlagen · " + *failed.detail;
          },
      },
      phase);
}

namespace ShootingNativeRawDebugStatusReducer {

ShootingNativeRawDebugSnapshot reduce(const ShootingNativeRawDebugSnapshot& snapshot, const Event& event,
                                      ShootingNativeRawClock::time_point now,
                                      const std::string& matchingPhotoID, std::int64_t matchingGeneration,
                                      std::int64_t matchingRevision) {
  // An empty ID never matches; otherwise a blank snapshot would accept events that carry an empty
  // ID and zero counters.
  const bool matches = !matchingPhotoID.empty() && matchingPhotoID == snapshot.photoID &&
                       matchingGeneration == snapshot.generation && matchingRevision == snapshot.revision;
  auto next = snapshot;
  // Sets phase and start time together, so the start of an earlier phase cannot linger in one that
  // has none.
  const auto enter = [&](NativePhase::Value phase,
                         std::optional<ShootingNativeRawClock::time_point> startedAt) {
    next.phase = std::move(phase);
    next.phaseStartedAt = startedAt;
  };
  std::visit(NativeRawVisitor{
                 [&](const NativeEvents::SelectionChanged& e) {
                   // Does not look at `matches`: this event establishes the identity that the
                   // others are compared with.
                   next.photoID = e.photoID;
                   next.generation = e.generation;
                   next.revision = e.revision;
                   next.viewerApplied = false;
                   // Tested first, so a file that is not RAW ends here even if `nativeAvailable`
                   // is set.
                   if (!e.isRaw) {
                     enter(NativePhase::NotRequired{}, std::nullopt);
                   } else if (e.nativeAvailable) {
                     enter(NativePhase::CacheHit{}, std::nullopt);
                   } else {
                     enter(NativePhase::Waiting{}, now);
                   }
                 },
                 [&](const NativeEvents::Cleared&) { next = ShootingNativeRawDebugSnapshot{}; },
                 [&](const NativeEvents::FlightReuse& e) {
                   // Keeps the clock of the phase before. If waiting began at 10.0 s and the
                   // flight is joined at 10.4 s, elapsed time still counts from 10.0 s; `now`
                   // serves only when no start was recorded.
                   if (matches) enter(NativePhase::Running{e.trigger}, snapshot.phaseStartedAt.value_or(now));
                 },
                 [&](const NativeEvents::DevelopStarted& e) {
                   // Restarts the clock, so the wait before the develop is not counted as running
                   // time.
                   if (matches) enter(NativePhase::Running{e.trigger}, now);
                 },
                 [&](const NativeEvents::Ready& e) {
                   if (matches) enter(NativePhase::Ready{e.durationSeconds}, std::nullopt);
                 },
                 [&](const NativeEvents::Failed& e) {
                   if (matches) enter(NativePhase::Failed{e.detail}, std::nullopt);
                 },
                 [&](const NativeEvents::WaitStarted&) {
                   if (!matches) return;
                   enter(NativePhase::Waiting{}, now);
                   // A new wait also withdraws the viewer flag, which the other matched phase
                   // changes leave as it was.
                   next.viewerApplied = false;
                 },
                 [&](const NativeEvents::WaitCancelled&) {
                   // Takes effect only while still waiting, so a late cancellation of the wait
                   // cannot overwrite a develop that has started. `Cancelled` has no such
                   // condition.
                   if (matches && std::holds_alternative<NativePhase::Waiting>(snapshot.phase))
                     enter(NativePhase::Cancelled{}, std::nullopt);
                 },
                 [&](const NativeEvents::Superseded&) {
                   if (matches) enter(NativePhase::Superseded{}, std::nullopt);
                 },
                 [&](const NativeEvents::CacheHit&) {
                   if (matches) enter(NativePhase::CacheHit{}, std::nullopt);
                 },
                 [&](const NativeEvents::Cancelled&) {
                   if (matches) enter(NativePhase::Cancelled{}, std::nullopt);
                 },
                 [&](const NativeEvents::ViewerApplied&) {
                   // Leaves the phase alone; the flag and the phase vary independently.
                   if (matches) next.viewerApplied = true;
                 },
             },
             event);
  return next;
}

}  // namespace ShootingNativeRawDebugStatusReducer

}  // namespace kelmora

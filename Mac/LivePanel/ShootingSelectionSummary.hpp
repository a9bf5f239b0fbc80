#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

struct PhotoSelectionWorkspace;

// The way into culling a group that the panel offers.
enum class ShootingSelectionEntry { start, resume, edit };

// How far the culling of a group has come: under way, ended (or left judgements behind), or untouched.
struct ShootingSelectionProgress {
  struct Running {
    std::int64_t done = 0;
    std::int64_t total = 0;
    friend bool operator==(const Running&, const Running&) = default;
  };
  struct Finished {
    std::int64_t judged = 0;
    std::int64_t selected = 0;
    friend bool operator==(const Finished&, const Finished&) = default;
  };
  struct NotStarted {
    friend bool operator==(const NotStarted&, const NotStarted&) = default;
  };
  std::variant<Running, Finished, NotStarted> value = NotStarted{};

  friend bool operator==(const ShootingSelectionProgress&, const ShootingSelectionProgress&) = default;
};

// A group's culling seen from outside: how many photos made the final selection, the way in, and the
// progress. Computed from the shooting record alone. Pure; any thread.
struct ShootingSelectionSummary {
  std::int64_t selected = 0;
  ShootingSelectionEntry entry = ShootingSelectionEntry::start;
  ShootingSelectionProgress progress;

  // `groupID` none: the photos without a group (key "unassigned").
  static ShootingSelectionSummary make(const std::optional<UUID>& groupID,
                                       const LiveShootingSession& session);
  // The same over the shooting's culling records taken out once (a status asks for every group).
  static ShootingSelectionSummary make(const std::optional<UUID>& groupID, const LiveShootingSession& session,
                                       const PhotoSelectionWorkspace& workspace);
  static PhotoSelectionWorkspace workspaceOf(const LiveShootingSession& session);

  friend bool operator==(const ShootingSelectionSummary&, const ShootingSelectionSummary&) = default;
};

}  // namespace kelmora

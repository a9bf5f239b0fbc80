#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The final outcome of a photo that was in flight or dropped from the queue.
enum class ManualShootingTerminal { acked, duplicate, failed, cancelled };

std::string_view rawValue(ManualShootingTerminal terminal);
// The exact case name only.
std::optional<ManualShootingTerminal> manualShootingTerminalFromRaw(std::string_view text);

// One photo to send. `sessionID` is the target only with `ingestWithoutActivating`.
struct LivePhotoSendSlot {
  std::string sourceIdentity;
  std::optional<UUID> sessionID;
  bool ingestWithoutActivating = false;

  friend bool operator==(const LivePhotoSendSlot&, const LivePhotoSendSlot&) = default;
};

// What to do with the head of the queue.
struct LiveManualSendStep {
  struct Send {
    UUID sessionID;
    friend bool operator==(const Send&, const Send&) = default;
  };
  struct FailItem {
    ManualShootingTerminal terminal = ManualShootingTerminal::failed;
    friend bool operator==(const FailItem&, const FailItem&) = default;
  };
  struct ParkQueue {
    friend bool operator==(const ParkQueue&, const ParkQueue&) = default;
  };
  std::variant<Send, FailItem, ParkQueue> value;

  friend bool operator==(const LiveManualSendStep&, const LiveManualSendStep&) = default;
};

// The link as it stands when the queue is drained.
struct LiveSendConditions {
  bool connected = false;
  bool sessionStillValid = false;
  bool liveSendEligible = false;  // the phone may send into the joined shooting now
  std::optional<UUID> joinedSessionID;
};

// Whether and where the head photo goes. Inside a manual batch a photo that cannot go fails, so the batch
// can complete; outside one the queue parks. `sessionStillValid` counts only inside a batch.
namespace LiveManualQueuePolicy {

LiveManualSendStep nextStep(bool connected, bool batchCancelled, bool itemBelongsToManualBatch,
                            bool ingestWithoutActivating, const std::optional<UUID>& explicitSessionID,
                            bool sessionStillValid, bool liveSendEligible,
                            const std::optional<UUID>& joinedSessionID);
inline bool shouldParkWaitingQueue(bool workflowIsLiveShooting, bool sendEligible, bool manualBatchOpen) {
  return workflowIsLiveShooting && !sendEligible && !manualBatchOpen;
}
// A change of the target group never resets a batch.
inline bool groupUpdateResetsBatch(const std::optional<UUID>&) {
  return false;
}
inline bool continuesAfterItemFailure(bool manualIngest) {
  return manualIngest;
}

}  // namespace LiveManualQueuePolicy

// The phone's live sender as a value: photos waiting, the one in flight, and the outcomes. The owner
// serialises every call, sends what `inFlight` names and reports its end through completeInFlight.
// `started` and `terminals` never lose entries. A manual batch is a mode switched by the owner through
// `manualBatchOpen` and `cancelled`.
struct LivePhotoSendQueue {
  std::vector<LivePhotoSendSlot> waiting;
  std::optional<LivePhotoSendSlot> inFlight;
  std::vector<std::string> started;
  std::map<std::string, ManualShootingTerminal> terminals;
  bool manualBatchOpen = false;
  bool cancelled = false;

  // Nothing when the identity is already waiting or in flight.
  void enqueue(LivePhotoSendSlot slot);
  // Drops the waiting list when live sending is not allowed and no batch is open; true when it did.
  bool applyAvailability(bool workflowIsLiveShooting, bool sendEligible);
  // Puts at most one photo in flight; inside a batch it may first fail any number of photos.
  void drainNext(const LiveSendConditions& link);
  // Records the outcome of the photo in flight and drains on when it went through, was ingested without
  // activation, or a batch is open; otherwise the queue stays still until the next drain.
  void completeInFlight(ManualShootingTerminal terminal, const LiveSendConditions& link);
  // A group change leaves the queue as it is.
  void applyGroupUpdate(const std::optional<UUID>&) {}

  friend bool operator==(const LivePhotoSendQueue&, const LivePhotoSendQueue&) = default;
};

}  // namespace kelmora

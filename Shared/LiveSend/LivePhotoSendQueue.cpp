/*
 * Moves photos from the waiting list through a single in-flight slot to a recorded outcome.
 * enqueue only adds to the list; drainNext asks nextStep about the head and starts, fails or
 * parks. completeInFlight records the result, frees the slot and may call drainNext again, which
 * keeps a run going without further calls to drain from the owner.
 */
#include "Shared/LiveSend/LivePhotoSendQueue.hpp"

#include <algorithm>
#include <array>

namespace kelmora {

namespace {
// Indexed by the enumerator's value in both directions, so the order must match
// ManualShootingTerminal.
constexpr std::array<std::string_view, 4> kTerminalNames{"acked", "duplicate", "failed", "cancelled"};
}

std::string_view rawValue(ManualShootingTerminal terminal) {
  return kTerminalNames[static_cast<std::size_t>(terminal)];
}

std::optional<ManualShootingTerminal> manualShootingTerminalFromRaw(std::string_view text) {
  const auto it = std::ranges::find(kTerminalNames, text);
  if (it == kTerminalNames.end()) return std::nullopt;
  return static_cast<ManualShootingTerminal>(it - kTerminalNames.begin());
}

namespace LiveManualQueuePolicy {

LiveManualSendStep nextStep(bool connected, bool batchCancelled, bool itemBelongsToManualBatch,
                            bool ingestWithoutActivating, const std::optional<UUID>& explicitSessionID,
                            bool sessionStillValid, bool liveSendEligible,
                            const std::optional<UUID>& joinedSessionID) {
  using Step = LiveManualSendStep;
  if (itemBelongsToManualBatch) {
    // Cancellation is tested before the link, so a cancelled batch reports `cancelled` even when
    // disconnected.
    if (batchCancelled) return {Step::FailItem{ManualShootingTerminal::cancelled}};
    if (!connected || !sessionStillValid) return {Step::FailItem{ManualShootingTerminal::failed}};
  } else if (!connected) {
    return {Step::ParkQueue{}};
  }
  // An explicit target needs neither liveSendEligible nor a joined session, and it wins over the
  // joined one.
  if (ingestWithoutActivating && explicitSessionID) return {Step::Send{*explicitSessionID}};
  if (liveSendEligible && joinedSessionID) return {Step::Send{*joinedSessionID}};
  if (itemBelongsToManualBatch) return {Step::FailItem{ManualShootingTerminal::failed}};
  return {Step::ParkQueue{}};
}

}  // namespace LiveManualQueuePolicy

void LivePhotoSendQueue::enqueue(LivePhotoSendSlot slot) {
  const auto same = [&](const LivePhotoSendSlot& s) { return s.sourceIdentity == slot.sourceIdentity; };
  // Outcomes are not consulted, so a photo that already finished can be queued again; its next
  // outcome replaces the old one in `terminals`.
  if (std::ranges::any_of(waiting, same)) return;
  if (inFlight && same(*inFlight)) return;
  waiting.push_back(std::move(slot));
}

bool LivePhotoSendQueue::applyAvailability(bool workflowIsLiveShooting, bool sendEligible) {
  if (!LiveManualQueuePolicy::shouldParkWaitingQueue(workflowIsLiveShooting, sendEligible, manualBatchOpen)) {
    return false;
  }
  // The photo in flight stays, and the dropped ones get no entry in `terminals`.
  waiting.clear();
  return true;
}

void LivePhotoSendQueue::drainNext(const LiveSendConditions& link) {
  if (inFlight) return;
  while (!waiting.empty()) {
    // A copy, because the head is still read after erase has removed it from the vector.
    const LivePhotoSendSlot head = waiting.front();
    const auto step = LiveManualQueuePolicy::nextStep(
        link.connected, cancelled, manualBatchOpen, head.ingestWithoutActivating, head.sessionID,
        link.sessionStillValid, link.liveSendEligible, link.joinedSessionID);
    if (std::holds_alternative<LiveManualSendStep::Send>(step.value)) {
      waiting.erase(waiting.begin());
      started.push_back(head.sourceIdentity);
      inFlight = head;
      return;
    }
    if (const auto* fail = std::get_if<LiveManualSendStep::FailItem>(&step.value)) {
      waiting.erase(waiting.begin());
      terminals[head.sourceIdentity] = fail->terminal;
      // Each failure removes one photo, so the loop ends. A cancelled open batch with three
      // waiting photos records three `cancelled` outcomes and starts nothing.
      continue;
    }
    waiting.clear();
    return;
  }
}

void LivePhotoSendQueue::completeInFlight(ManualShootingTerminal terminal, const LiveSendConditions& link) {
  if (!inFlight) return;
  const LivePhotoSendSlot finished = *inFlight;
  terminals[finished.sourceIdentity] = terminal;
  // The slot must be empty before drainNext runs, as that returns at once while a photo is in
  // flight.
  inFlight.reset();
  const bool wentThrough =
      terminal == ManualShootingTerminal::acked || terminal == ManualShootingTerminal::duplicate;
  if (wentThrough || finished.ingestWithoutActivating || manualBatchOpen) drainNext(link);
}

}  // namespace kelmora

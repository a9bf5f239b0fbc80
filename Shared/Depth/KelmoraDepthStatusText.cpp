/*
 * Picks the title key and the icon name for an interaction status. Both functions test the phase
 * in the same order (idle, in progress, success) and treat what is left as failure, so title and
 * icon agree. Only the title also depends on the action and on the slow flag.
 */
#include "Shared/Depth/KelmoraDepthStatusText.hpp"

namespace kelmora {

namespace {

struct ActionKeys {
  std::string_view applying;
  std::string_view applied;
};

// The switch has no default, so a compiler can warn about an action without a case. A value
// outside the cases falls through to a pair of empty keys.
ActionKeys keysOf(KelmoraDepthStatusAction action) {
  switch (action) {
    case KelmoraDepthStatusAction::focus:
      return {"shooting.depth.status.focus.applying", "shooting.depth.status.focus.applied"};
    case KelmoraDepthStatusAction::aperture:
      return {"shooting.depth.status.aperture.applying", "shooting.depth.status.aperture.applied"};
    case KelmoraDepthStatusAction::blurStrength:
      return {"shooting.depth.status.blur.applying", "shooting.depth.status.blur.applied"};
    case KelmoraDepthStatusAction::focusA:
      return {"shooting.depth.status.focusA.applying", "shooting.depth.status.focusA.applied"};
    case KelmoraDepthStatusAction::focusB:
      return {"shooting.depth.status.focusB.applying", "shooting.depth.status.focusB.applied"};
    case KelmoraDepthStatusAction::focusC:
      return {"shooting.depth.status.focusC.applying", "shooting.depth.status.focusC.applied"};
  }
  return {};
}

}  // namespace

std::string_view KelmoraDepthStatusText::titleKey(const KelmoraDepthInteractionStatus& status) {
  if (status.phase == KelmoraDepthStatusPhase::idle) return {};
  // The slow flag counts only in flight, where it replaces the text of the action; a slow
  // interaction that succeeds still gets its applied text.
  if (status.inProgress()) return status.slow ? "shooting.depth.status.slow" : keysOf(status.action).applying;
  if (status.phase == KelmoraDepthStatusPhase::success) return keysOf(status.action).applied;
  return "shooting.depth.status.failed";
}

std::string_view KelmoraDepthStatusText::iconName(const KelmoraDepthInteractionStatus& status) {
  if (status.phase == KelmoraDepthStatusPhase::idle) return {};
  if (status.inProgress()) return "hourglass";
  if (status.phase == KelmoraDepthStatusPhase::success) return "checkmark";
  return "exclamationmark.triangle";
}

}  // namespace kelmora

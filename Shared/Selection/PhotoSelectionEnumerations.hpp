#pragma once

#include "Shared/Json/JsonEnum.hpp"

#include <nlohmann/json_fwd.hpp>

// The three enumerations of culling. Each is stored as its case name; any other text fails the decode
// of the record that holds it. Cases are declared in their stored order.
namespace kelmora {

// The mark culling leaves on a photo.
enum class PhotoSelectionState {
  unreviewed,  // no culling kept or eliminated the photo (or that was undone)
  selected,    // kept in the last round that judged it
  rejected,    // eliminated in a round
};

// Where a culling stands.
enum class PhotoSelectionPhase {
  running,         // the favourite still has challengers in the queue
  roundCompleted,  // the queue is exhausted; a next round may begin
  completed,       // the culling is over
};

// One judgement of the favourite against the challenger.
enum class PhotoSelectionDecisionKind {
  keepCurrent,     // the favourite stays, the challenger is eliminated
  keepBoth,        // both stay; the challenger becomes a contender
  replaceCurrent,  // the challenger becomes favourite, the old favourite is eliminated
};

inline constexpr EnumName<PhotoSelectionState> kPhotoSelectionStateNames[] = {
    {PhotoSelectionState::unreviewed, "unreviewed"},
    {PhotoSelectionState::selected, "selected"},
    {PhotoSelectionState::rejected, "rejected"}};

inline constexpr EnumName<PhotoSelectionPhase> kPhotoSelectionPhaseNames[] = {
    {PhotoSelectionPhase::running, "running"},
    {PhotoSelectionPhase::roundCompleted, "roundCompleted"},
    {PhotoSelectionPhase::completed, "completed"}};

inline constexpr EnumName<PhotoSelectionDecisionKind> kPhotoSelectionDecisionKindNames[] = {
    {PhotoSelectionDecisionKind::keepCurrent, "keepCurrent"},
    {PhotoSelectionDecisionKind::keepBoth, "keepBoth"},
    {PhotoSelectionDecisionKind::replaceCurrent, "replaceCurrent"}};

KELMORA_JSON_ENUM_DECLARE(PhotoSelectionState)
KELMORA_JSON_ENUM_DECLARE(PhotoSelectionPhase)
KELMORA_JSON_ENUM_DECLARE(PhotoSelectionDecisionKind)

}  // namespace kelmora

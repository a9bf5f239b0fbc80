#include "Mac/LivePanel/ShootingSelectionSummary.hpp"

#include "Shared/Selection/PhotoSelectionEngine.hpp"
#include "Shared/Selection/PhotoSelectionWorkspace.hpp"

namespace kelmora {

ShootingSelectionSummary ShootingSelectionSummary::make(const std::optional<UUID>& groupID,
                                                        const LiveShootingSession& session) {
  PhotoIDList ordered;
  for (const auto& photo : session.photosInSelectionOrder(groupID)) ordered.push_back(photo.photoID);
  PhotoSelectionWorkspace workspace;
  workspace.selections = session.selections.value_or(PhotoSelectionMap{});
  workspace.cursors = session.selectionCursors.value_or(std::map<std::string, PhotoSelectionCursor>{});
  workspace.comparisons =
      session.selectionComparisons.value_or(std::map<std::string, PhotoComparisonDefinition>{});

  const std::int64_t finalLevel = PhotoSelectionEngine::finalLevel(ordered, workspace);
  ShootingSelectionSummary summary;
  std::int64_t judged = 0;
  for (const auto& id : ordered) {
    const auto found = workspace.selections.find(id);
    if (found == workspace.selections.end()) continue;
    if (found->second.state != PhotoSelectionState::unreviewed) ++judged;
    if (finalLevel >= 1 && found->second.state == PhotoSelectionState::selected &&
        found->second.level == finalLevel)
      ++summary.selected;
  }

  const std::string key = PhotoSelectionEngine::groupKey(groupID);
  if (const PhotoSelectionCursor* cursor = workspace.cursor(key)) {
    if (cursor->phase == PhotoSelectionPhase::running) {
      const auto progress = PhotoSelectionEngine::progress(key, workspace);
      summary.entry = ShootingSelectionEntry::resume;
      summary.progress.value = ShootingSelectionProgress::Running{progress.done, progress.total};
      return summary;
    }
  } else if (judged < 1) {
    summary.entry = ShootingSelectionEntry::start;
    summary.progress.value = ShootingSelectionProgress::NotStarted{};
    return summary;
  }
  summary.entry = ShootingSelectionEntry::edit;
  summary.progress.value = ShootingSelectionProgress::Finished{judged, summary.selected};
  return summary;
}

}  // namespace kelmora

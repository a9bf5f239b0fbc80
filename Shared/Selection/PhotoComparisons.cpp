// Opening a comparison for a filter and listing the comparisons a user can resume.
#include "Shared/Selection/PhotoSelectionEngine.hpp"

#include <algorithm>

namespace kelmora::PhotoSelectionEngine {

PhotoComparisonDefinition openOrCreateComparison(const PhotoComparisonFilterSpec& filter,
                                                 PhotoSelectionWorkspace& workspace, Date now) {
  if (auto existing = workspace.comparison(filter)) return *existing;
  PhotoComparisonDefinition definition;
  definition.comparisonID = UUID::random();
  definition.filter = filter;
  definition.createdAt = now;
  definition.updatedAt = now;
  definition.origin = PhotoComparisonOrigin::attributeFilter;
  workspace.comparisons[definition.cursorKey()] = definition;
  return definition;
}

std::vector<PhotoComparisonResumeItem> listResumableComparisons(const PhotoSelectionWorkspace& workspace) {
  std::vector<PhotoComparisonResumeItem> items;
  for (const auto& [key, definition] : workspace.comparisons) {
    const PhotoSelectionCursor* cursor = workspace.cursor(key);
    std::size_t participantCount = definition.participantIDs.size();
    if (participantCount == 0 && cursor != nullptr) participantCount = cursor->participants.size();
    if (participantCount == 0 && cursor == nullptr) continue;

    const PhotoSelectionProgress counts = progress(key, workspace);
    PhotoComparisonResumeItem item;
    item.comparisonID = definition.comparisonID;
    item.origin = definition.origin;
    item.createdAt = definition.createdAt;
    item.updatedAt = definition.updatedAt;
    item.participantCount = static_cast<std::int64_t>(participantCount);
    item.progressDone = counts.done;
    item.progressTotal = std::max(counts.total, item.participantCount);
    item.status = cursor == nullptr                               ? PhotoComparisonResumeStatus::ready
                  : cursor->phase == PhotoSelectionPhase::running ? PhotoComparisonResumeStatus::running
                                                                  : PhotoComparisonResumeStatus::finished;
    item.filter = definition.filter;
    items.push_back(std::move(item));
  }
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt;
    return a.createdAt > b.createdAt;
  });
  return items;
}

}  // namespace kelmora::PhotoSelectionEngine

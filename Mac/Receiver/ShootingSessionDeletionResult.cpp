/*
 * Builds the user's text from the four file counts; the flags for a removed session and a blocked
 * deletion play no part in it.
 */
#include "Mac/Receiver/ShootingSessionDeletionResult.hpp"

#include <vector>

#include "Mac/Receiver/ShootingHistoryTexts.hpp"

namespace kelmora {

std::optional<std::string> ShootingSessionDeletionResult::summary(bool reportingCleanSuccess) const {
  std::vector<std::string> lines;
  // With 3 trashed and nothing else there is no text unless a clean success is to be reported;
  // with 1 failed as well, the trashed line comes first and the failed one second.
  if (trashed > 0 && (failed > 0 || retained > 0 || missing > 0 || reportingCleanSuccess)) {
    lines.push_back(shootingHistoryCountText("shooting.history.batch.trashed %lld", trashed));
  }
  if (failed > 0) lines.push_back(shootingHistoryCountText("shooting.history.batch.failed %lld", failed));
  if (retained > 0)
    lines.push_back(shootingHistoryCountText("shooting.history.batch.retained %lld", retained));
  if (missing > 0) lines.push_back(shootingHistoryCountText("shooting.history.delete.missing", missing));
  if (lines.empty()) return std::nullopt;
  std::string text = lines.front();
  for (std::size_t i = 1; i < lines.size(); ++i) text += "\n" + lines[i];
  return text;
}

}  // namespace kelmora

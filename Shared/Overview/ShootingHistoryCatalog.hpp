#pragma once

#include <vector>

#include "Shared/Overview/ShootingHistoryLiveSummary.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora::ShootingHistoryCatalog {

// One summary per distinct sessionID (of several copies the latest updatedAt wins, the later copy on a
// tie), newest createdAt first (stable). Pure.
std::vector<ShootingHistoryLiveSummary> liveSummaries(const std::vector<LiveShootingSession>& sessions);

// One summary per distinct sessionID by the same rule over summaries already made (the latest
// contentUpdatedAt wins, the later one on a tie), in first-seen order. Pure.
std::vector<ShootingHistoryLiveSummary> newestPerShooting(std::vector<ShootingHistoryLiveSummary> summaries);

// The summary of one shooting, as liveSummaries makes it. Pure.
ShootingHistoryLiveSummary summaryOf(const LiveShootingSession& session);

// Entries counted by media type; an entry without one counts as a photo.
LiveMediaCensus census(const std::vector<LiveShootingPhoto>& photos);

}  // namespace kelmora::ShootingHistoryCatalog

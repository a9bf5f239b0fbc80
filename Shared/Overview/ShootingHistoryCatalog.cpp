/*
 * Turns stored shooting sessions into the summaries shown in the history. liveSummaries first
 * reduces the sessions to one copy per ID, then builds each summary with summaryOf, which uses
 * census for the media counts, and finally sorts them. newestPerShooting applies the same
 * reduction to finished summaries but leaves them unsorted.
 */
#include "Shared/Overview/ShootingHistoryCatalog.hpp"

#include <algorithm>
#include <map>

namespace kelmora::ShootingHistoryCatalog {

LiveMediaCensus census(const std::vector<LiveShootingPhoto>& photos) {
  LiveMediaCensus counts;
  for (const LiveShootingPhoto& photo : photos) {
    switch (photo.resolvedMediaType()) {
      case ShootingMediaType::photo:
        ++counts.photos;
        break;
      case ShootingMediaType::livePhoto:
        ++counts.livePhotos;
        break;
      case ShootingMediaType::video:
        ++counts.videos;
        break;
    }
  }
  return counts;
}

ShootingHistoryLiveSummary summaryOf(const LiveShootingSession& session) {
  const bool ended = session.state == LiveShootingLifecycle::ended;
  const LiveMediaCensus counts = census(session.photos);
  ShootingHistoryLiveSummary summary;
  summary.sessionID = session.sessionID;
  summary.name = session.name;
  summary.startedAt = session.createdAt;
  // A shooting still active has no end date; for an ended one the last update stands in for it.
  if (ended) {
    summary.endedAt = session.updatedAt;
  }
  summary.ended = ended;
  // Counts every entry, not just stills: 3 stills, 1 Live Photo and 2 videos give 6 here, 1 Live
  // Photo and 2 videos.
  summary.photoCount = static_cast<std::int64_t>(session.photos.size());
  summary.livePhotoCount = counts.livePhotos;
  summary.videoCount = counts.videos;
  summary.groupCount = static_cast<std::int64_t>(session.groups.size());
  summary.contentUpdatedAt = session.updatedAt;
  return summary;
}

std::vector<ShootingHistoryLiveSummary> liveSummaries(const std::vector<LiveShootingSession>& sessions) {
  // First-seen order keeps the result deterministic where createdAt ties.
  std::vector<const LiveShootingSession*> kept;
  // Maps an ID to its index in kept, which holds pointers into sessions, so no session is copied.
  std::map<UUID, std::size_t> slot;
  for (const LiveShootingSession& session : sessions) {
    // kept.size() is the index a new entry is about to take; for a known ID it is ignored and the
    // iterator leads to the earlier slot.
    auto [it, inserted] = slot.try_emplace(session.sessionID, kept.size());
    if (inserted) {
      kept.push_back(&session);
    } else if (!(kept[it->second]->updatedAt > session.updatedAt)) {
      kept[it->second] = &session;
    }
  }
  std::vector<ShootingHistoryLiveSummary> summaries;
  summaries.reserve(kept.size());
  for (const LiveShootingSession* session : kept) summaries.push_back(summaryOf(*session));
  std::stable_sort(summaries.begin(), summaries.end(),
                   [](const ShootingHistoryLiveSummary& a, const ShootingHistoryLiveSummary& b) {
                     return a.startedAt > b.startedAt;
                   });
  return summaries;
}

std::vector<ShootingHistoryLiveSummary> newestPerShooting(std::vector<ShootingHistoryLiveSummary> summaries) {
  std::vector<ShootingHistoryLiveSummary> kept;
  std::map<UUID, std::size_t> slot;
  for (ShootingHistoryLiveSummary& summary : summaries) {
    // The map stores its own copy of the ID, so the summary can be moved out afterwards.
    auto [it, inserted] = slot.try_emplace(summary.sessionID, kept.size());
    if (inserted) {
      kept.push_back(std::move(summary));
    } else if (!(kept[it->second].contentUpdatedAt > summary.contentUpdatedAt)) {
      kept[it->second] = std::move(summary);
    }
  }
  return kept;
}

}  // namespace kelmora::ShootingHistoryCatalog

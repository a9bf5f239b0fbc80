// The status snapshot the receiver rebuilds after every change, of a shooting of 10,000 photos in 20
// groups (one in ten without a group, a third of them judged, a culling cursor per group). Prints the
// milliseconds per build beside the reference of copying the shooting record once (what reading it from
// the store costs the receiver before each build), measured in the same run.
#include "Mac/LivePanel/LiveShootingMacStatus.hpp"

#include <fmt/format.h>
#include <cstdio>

#include <chrono>
#include <cstdlib>
#include <string>

#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"

namespace kelmora {
namespace {

using Clock = std::chrono::steady_clock;

LiveShootingSession shooting(int photos, int groups) {
  LiveShootingSession session;
  session.sessionID = UUID::random();
  session.name = "Bench";
  for (int g = 0; g < groups; ++g) {
    session.groups.push_back({UUID::random(), fmt::format("Group {}", g), Date(), g, {}});
  }
  session.selections.emplace();
  session.selectionCursors.emplace();
  for (int i = 0; i < photos; ++i) {
    LiveShootingPhoto photo;
    photo.photoID = fmt::format("photo-{:05d}", i);
    if (i % 10 != 0) photo.groupID = session.groups[static_cast<std::size_t>(i % groups)].groupID;
    if (i % 3 == 0) {
      (*session.selections)[photo.photoID] = PortablePhotoSelection{
          i % 2 == 0 ? PhotoSelectionState::selected : PhotoSelectionState::rejected, 1};
    }
    session.photos.push_back(std::move(photo));
  }
  for (const auto& group : session.groups) {
    PhotoSelectionCursor cursor;
    cursor.phase = PhotoSelectionPhase::completed;
    (*session.selectionCursors)[PhotoSelectionEngine::groupKey(group.groupID)] = cursor;
  }
  return session;
}

}  // namespace
}  // namespace kelmora

int main(int argc, char** argv) {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  using namespace kelmora;
  const int photos = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int groups = argc > 2 ? std::atoi(argv[2]) : 20;
  const int rounds = 20;
  const LiveShootingSession session = shooting(photos, groups);

  std::int64_t checksum = 0;
  const auto buildBegin = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    const LiveShootingMacStatus status(session, {});
    checksum += status.unassignedSelectedCount + status.groups.back().photoCount;
  }
  const double build = std::chrono::duration<double, std::milli>(Clock::now() - buildBegin).count() / rounds;

  const auto copyBegin = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    const LiveShootingSession copy = session;
    checksum += static_cast<std::int64_t>(copy.photos.size());
  }
  const double copy = std::chrono::duration<double, std::milli>(Clock::now() - copyBegin).count() / rounds;

  fmt::print("status of {} photos in {} groups: {:.2f} ms per build (checksum {})\n", photos, groups, build,
             checksum);
  fmt::print(
      "reference, one copy of the shooting: {:.2f} ms; build / copy = {:.2f} (a scale, not the same work: "
      "what reading the record costs the receiver before each build)\n",
      copy, build / copy);
  return 0;
}

// A culling of 5,000 photos run to the end: rounds of decisions (mostly keep-current, some keep-both
// and replace) with an undo and a redo every 25 decisions, as a culling screen drives the engine. Prints
// decisions per second, beside the reference of writing the resulting workspace as JSON once (what the
// store does after each decision), and the size of the stored decisions beside the size of the photos'
// own records in shooting.json, measured in the same run, for a fifth, half and all of the photos so
// the growth shows.
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"

#include <fmt/format.h>
#include <cstdio>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace kelmora {
namespace {

namespace Engine = PhotoSelectionEngine;
using Clock = std::chrono::steady_clock;

struct CullingRun {
  std::int64_t decisions = 0;
  std::int64_t undos = 0;
  std::int64_t rounds = 0;
  double seconds = 0;
  PhotoSelectionWorkspace workspace;
};

PhotoSelectionDecisionKind kindFor(std::uint64_t& state) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  const auto roll = (state >> 33) % 100;
  if (roll < 12) return PhotoSelectionDecisionKind::keepBoth;
  if (roll < 20) return PhotoSelectionDecisionKind::replaceCurrent;
  return PhotoSelectionDecisionKind::keepCurrent;
}

CullingRun cull(const std::vector<std::string>& photos) {
  const std::string key = Engine::groupKey(std::nullopt);
  CullingRun run;
  std::uint64_t random = 42;
  Date now = Date::fromSecondsSince1970(1'700'000'000);
  const auto begin = Clock::now();
  run.workspace = Engine::start(key, std::nullopt, photos, std::move(run.workspace), now);
  run.rounds = 1;
  while (true) {
    while (Engine::challengerID(key, run.workspace)) {
      const auto kind = kindFor(random);
      run.workspace = Engine::decide(kind, key, std::move(run.workspace), now);
      ++run.decisions;
      if (run.decisions % 25 == 0) {
        run.workspace = Engine::undo(key, std::move(run.workspace), now);
        run.workspace = Engine::decide(kind, key, std::move(run.workspace), now);
        ++run.undos;
        ++run.decisions;
      }
      now = now.addingSeconds(1);
    }
    const PhotoSelectionCursor* cursor = run.workspace.cursor(key);
    if (cursor == nullptr || cursor->contenders.size() <= 1) break;
    run.workspace = Engine::beginNextRound(key, photos, std::move(run.workspace), now);
    ++run.rounds;
  }
  run.workspace = Engine::finish(key, std::move(run.workspace), now);
  run.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  return run;
}

}  // namespace
}  // namespace kelmora

int main(int argc, char** argv) {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  using namespace kelmora;
  const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
  for (const int size : {count / 5, count / 2, count}) {
    const LiveShootingSession shooting = fixture::plainShooting(static_cast<unsigned>(size));
    std::vector<std::string> photos;
    for (const auto& photo : shooting.photos) photos.push_back(photo.photoID);

    const CullingRun run = cull(photos);
    const auto writeBegin = Clock::now();
    const auto text = encodeJson(run.workspace);
    const double writeSeconds = std::chrono::duration<double>(Clock::now() - writeBegin).count();
    const auto records = encodeJson(shooting.photos);
    if (!text || !records) {
      fmt::print("encoding failed\n");
      return 1;
    }
    const double perDecision = run.seconds / static_cast<double>(run.decisions + run.undos);
    fmt::print("culling of {} photos: {} rounds, {} decisions, {} undos in {:.3f} s: {:.0f} decisions/s\n",
               size, run.rounds, run.decisions, run.undos, run.seconds,
               static_cast<double>(run.decisions) / run.seconds);
    fmt::print(
        "  final picks {}, workspace JSON {:.2f} MB written in {:.3f} s; one step / one write = {:.4f} (a "
        "scale, not the same work: the write the store makes after each decision)\n",
        Engine::completedSelection(photos, run.workspace).size(), static_cast<double>(text->size()) / 1e6,
        writeSeconds, perDecision / writeSeconds);
    fmt::print("  stored decisions / the photos' records ({:.2f} MB) = {:.2f}; {:.0f} bytes per decision\n",
               static_cast<double>(records->size()) / 1e6,
               static_cast<double>(text->size()) / static_cast<double>(records->size()),
               static_cast<double>(text->size()) / static_cast<double>(run.decisions));
  }
  return 0;
}

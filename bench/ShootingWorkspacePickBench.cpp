// Times a pick with advance after rating in a shooting of 10,000 photos, over the assembled workspace
// (model, components, the real review-flag store writing its file), and prints one "case=<name> ..."
// line per figure:
// - pick: the main thread's time of applyPick on the selected photo until the selection moved to the
//   next photo (the mark written through the flag store, the filmstrip item changed, the undo step
//   registered, the next photo selected), median and p99 in ms per mark, against one 16 ms frame;
// - reference: the flag store's setPick alone for the same photos, in the same run.
//
//   bench_ShootingWorkspacePickBench [photos] [marks]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Undo/UndoManager.hpp"

namespace {

using namespace kelmora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(p * double(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

LiveShootingSession shootingOf(int count) {
  LiveShootingSession shooting;
  shooting.sessionID = UUID::random();
  shooting.name = "Bench";
  for (int i = 1; i <= count; ++i) {
    LiveShootingPhoto photo;
    photo.photoID = fmt::format("p{}", i);
    photo.sessionID = shooting.sessionID;
    photo.filename = fmt::format("IMG_{:05}.jpg", i);
    photo.committedName = photo.filename;
    photo.receivedAt = Date::fromSecondsSince1970(2'000 + i);
    shooting.photos.push_back(photo);
  }
  return shooting;
}

}  // namespace

int main(int argc, char** argv) {
  const int photos = argc > 1 ? std::atoi(argv[1]) : 10'000;
  const int marks = argc > 2 ? std::atoi(argv[2]) : 300;
  char pattern[] = "/tmp/kelmora-pick-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path root = pattern;

  auto flags = ShootingPhotoFlags::make({root / "shooting-photo-flags.json"});
  LiveShootingStore store(LiveShootingStore::Locations{root / "Library", std::nullopt});
  auto undo = std::make_shared<UndoManager>();
  ShootingWorkspaceAssembly::Options options;
  options.environment.store = &store;
  options.environment.defaults =
      std::make_shared<Defaults>("app.kelmora", root / "defaults.json", Defaults::Options{std::nullopt});
  options.flags = flags.get();
  auto workspace = std::make_unique<ShootingWorkspaceAssembly>(std::move(options));
  auto& model = *workspace->model();
  model.setUndoManager(undo);
  model.setAdvanceAfterRating(true);
  const auto shooting = shootingOf(photos);
  const fs::path originals = root / "Originals";
  if (!model.presentLiveHistory(shooting, [&](const LiveShootingPhoto& photo) -> std::optional<fs::path> {
        return originals / photo.committedName;
      })) {
    std::fprintf(stderr, "the shooting did not open\n");
    return 1;
  }
  MainQueue::runUntilIdle();
  if (model.filmstripItems->size() != static_cast<std::size_t>(photos)) {
    std::fprintf(stderr, "expected %d photos, the filmstrip has %zu\n", photos, model.filmstripItems->size());
    return 1;
  }

  std::vector<double> pick;
  int advanced = 0;
  for (int i = 0; i < marks; ++i) {
    const auto before = model.selectedPhotoID.value();
    if (!before) break;
    const auto start = Clock::now();
    model.applyPick({*before});
    pick.push_back(ms(Clock::now() - start));
    if (model.selectedPhotoID.value() != before) ++advanced;
    MainQueue::runUntilIdle();  // what the event loop runs between two key presses
  }

  std::vector<double> reference;
  for (int i = 0; i < marks; ++i) {
    const std::set<std::string> keys{fmt::format("ref{}", i)};
    const auto start = Clock::now();
    flags->setPick(keys, true);
    reference.push_back(ms(Clock::now() - start));
  }

  const double median = percentile(pick, 0.5), p99 = percentile(pick, 0.99);
  const double refMedian = percentile(reference, 0.5);
  std::printf("%s\n", fmt::format("case=pick photos={} marks={} advanced={} median_ms={:.3f} p99_ms={:.3f} "
                                  "frame_share={:.2f} ratio_to_reference={:.1f}",
                                  photos, pick.size(), advanced, median, p99, median / 16.0,
                                  refMedian > 0 ? median / refMedian : 0.0)
                          .c_str());
  std::printf("%s\n", fmt::format("case=reference setPick median_ms={:.4f} p99_ms={:.4f}", refMedian,
                                  percentile(reference, 0.99))
                          .c_str());
  workspace.reset();
  flags->flushNow();
  std::error_code error;
  fs::remove_all(root, error);
  return 0;
}

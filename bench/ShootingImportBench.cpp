// Importing a memory card's tree of 1,000 JPEGs (3 MP, orientation 6 with an EXIF date and offset,
// spread over ten camera folders with a nested burst folder each) into a shooting of a library, beside
// the anchor: the same files copied in this process with the same kernel copy into one folder, each
// durable before it is named (an exclusive temporary file, copy_file_range, fsync, rename) and the
// folder synced once at the end, which is what a per-file durable copy costs with no shooting at all.
// Ours and the anchor alternate over three runs from a warm page cache and the medians are compared.
// The import commits every file (exclusive staging file, kernel copy, data synced by batch,
// never-replacing install, one folder sync and one record write per batch); the thumbnails it queues are
// timed apart. A rerun, which skips every name, is printed too. Then the cost per file as the shooting
// grows: the same 200 files into shootings already holding 100, 1,000 and 10,000 photos (each store
// having written the shooting once before), and the growth from the smallest to the largest. Last, the
// view keeping up: the card imported through the import card's presenter into a shooting of 10,000
// photos opened in the workspace model, each photo's time from its commit (the store reporting it,
// its batch durable) until it is listed in the filmstrip's items, with the main queue run as the
// application's event loop runs it.
//   bench_ShootingImportBench [files]
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/LiveShooting/ShootingFileImportPresenter.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingImports.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Mac/Workspace/WorkspaceTestSupport.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"

extern char** environ;

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

bool run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Ten camera folders of 100 files, half of each in a nested burst folder; names unique over the card,
// as a camera numbers them. Each file is a copy of one of eight different originals.
std::uintmax_t makeCard(const fs::path& card, const std::vector<fs::path>& originals, int files,
                        const std::string& prefix = "IMG") {
  std::uintmax_t bytes = 0;
  for (int i = 0; i < files; ++i) {
    fs::path folder = card / "DCIM" / fmt::format("{}APPLE", 100 + i / 100);
    if (i % 2 == 1) folder /= "Burst";
    fs::create_directories(folder);
    const fs::path file = folder / fmt::format("{}_{:04d}.JPG", prefix, i + 1);
    fs::copy_file(originals[static_cast<std::size_t>(i) % originals.size()], file);
    bytes += fs::file_size(file);
  }
  return bytes;
}

UUID placeShooting(const fs::path& library) {
  LiveShootingSession session;
  session.sessionID = UUID::random();
  session.name = "Import";
  session.createdAt = Date::now();
  session.updatedAt = session.createdAt;
  session.attributesMigrationVersion = 1;
  session.storage = ShootingStorageRecord::library();
  if (!ShootingStorageEngine::writeShooting(session, library / "Shootings" / session.sessionID.string())) {
    fmt::print(stderr, "the shooting could not be written\n");
    std::exit(1);
  }
  return session.sessionID;
}

// The anchor: every regular file under `card` copied into `folder` (flat, named by its order, so
// camera folders may repeat names) as a per-file durable copy; the folder is synced once at the end.
// Returns false when any step fails.
bool durableCopies(const fs::path& card, const fs::path& folder) {
  std::vector<fs::path> sources;
  for (const auto& entry : fs::recursive_directory_iterator(card)) {
    if (entry.is_regular_file()) sources.push_back(entry.path());
  }
  std::sort(sources.begin(), sources.end());
  fs::create_directories(folder);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const fs::path temporary = folder / fmt::format(".copy-{}", i);
    const fs::path named = folder / fmt::format("{:05d}_{}", i, sources[i].filename().string());
    const int from = ::open(sources[i].c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    const int to = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (to < 0) {
      ::close(from);
      return false;
    }
    bool copied = true;
    for (;;) {
      const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
      if (n == 0) break;
      if (n < 0) {
        copied = false;
        break;
      }
    }
    copied = ::fsync(to) == 0 && copied;
    ::close(to);
    ::close(from);
    if (!copied || ::rename(temporary.c_str(), named.c_str()) != 0) return false;
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = ::fsync(dir) == 0;
  ::close(dir);
  return synced;
}

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

ShootingFileImportReport importOffMain(LiveShootingStore& store, const UUID& id, const fs::path& card) {
  ShootingFileImportReport report;
  std::thread([&] {
    report =
        store.imports().performImageImport(id, {card}, std::nullopt, ShootingImportCancellation{}, {}, {});
  }).join();
  return report;
}

void line(const std::string& what, double ms, int files) {
  fmt::print("{:<48} {:>10.1f} ms  {:>7.2f} ms per file\n", what, ms, ms / files);
}

}  // namespace
}  // namespace kelmora

int main(int argc, char** argv) {
  using namespace kelmora;
  const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
  const fs::path root = fs::temp_directory_path() / fmt::format("kelmora-import-bench-{}", ::getpid());
  fs::create_directories(root);
  std::vector<fs::path> originals;
  for (int i = 0; i < 8; ++i) {
    const fs::path raw = root / fmt::format("noise-{}.v", i);
    const fs::path jpeg = root / fmt::format("original-{}.jpg", i);
    if (!run({"vips", "gaussnoise", raw.string(), "2016", "1512", "--sigma", "24"}) ||
        !run({"vips", "copy", raw.string(), jpeg.string() + "[Q=90]"}) ||
        !run({"exiftool", "-q", "-overwrite_original", "-Orientation#=6", "-Make=Kelmora Bench",
              "-Model=Card", fmt::format("-DateTimeOriginal=2024:05:01 10:{:02d}:00", i),
              "-OffsetTimeOriginal=+02:00", jpeg.string()})) {
      fmt::print(stderr, "vips and exiftool are needed to make the originals\n");
      return 1;
    }
    fs::remove(raw);
    originals.push_back(jpeg);
  }
  const fs::path card = root / "card";
  const std::uintmax_t bytes = makeCard(card, originals, files);
  fmt::print("{} JPEGs of 2016 x 1512 in 20 folders, {:.1f} MB\n", files, bytes / 1e6);

  // Warms the page cache with the card, so both copies read it from memory.
  if (!run({"cp", "-r", card.string(), (root / "warm").string()})) return 1;
  fs::remove_all(root / "warm");
  run({"sync"});

  // Ours and the anchor alternate, three runs each, every one into a fresh library or folder removed
  // after it; the last run of ours is kept for the rerun and the report.
  const fs::path library = root / "Bench.kelmoralibrary";
  auto begin = Clock::now();
  ShootingFileImportReport report, again;
  std::vector<double> importRuns, anchorRuns;
  double withThumbnails = 0, rerun = 0;
  constexpr int kRuns = 3;
  for (int runIndex = 0; runIndex < kRuns; ++runIndex) {
    begin = Clock::now();
    if (!durableCopies(card, root / "anchor")) {
      fmt::print(stderr, "the anchor's copies failed\n");
      return 1;
    }
    anchorRuns.push_back(msSince(begin));
    fs::remove_all(root / "anchor");
    {
      const UUID id = placeShooting(library);
      LiveShootingStore::Locations locations{library, std::nullopt, root / "Access"};
      locations.writesBehind = true;  // as the application's store
      LiveShootingStore store(locations);

      begin = Clock::now();
      report = importOffMain(store, id, card);
      importRuns.push_back(msSince(begin));
      ShootingThumbnailStore::queue().sync([] {});
      withThumbnails = msSince(begin);
      begin = Clock::now();
      again = importOffMain(store, id, card);
      rerun = msSince(begin);
    }
    fs::remove_all(library);
    fs::remove_all(root / "Access");
  }
  // Files left about go cold, and this kind of virtual machine pages cold files out about a minute after
  // their last use, at hundreds of megabytes a second: copies made meanwhile, the anchor's as much as the
  // import's, slowed by two to four times. So what is measured next leaves nothing of its own behind,
  // and the card is made again for the last part.
  fs::remove_all(card);
  const double imported = medianOf(importRuns);
  const double anchored = medianOf(anchorRuns);

  line("anchor: per-file durable copy in-process (median)", anchored, files);
  line(fmt::format("import into a shooting ({} imported, median)", report.imported.size()), imported, files);
  line("import, until its thumbnails are written (last run)", withThumbnails, files);
  line(fmt::format("rerun ({} skipped by name)", again.skippedNames.size()), rerun, files);
  fmt::print("import / anchor: {:.2f} (runs of ours", imported / anchored);
  for (const double ms : importRuns) fmt::print(" {:.0f}", ms);
  fmt::print(" ms; anchor");
  for (const double ms : anchorRuns) fmt::print(" {:.0f}", ms);
  fmt::print(" ms)\n");
  bool complete = static_cast<int>(report.imported.size()) == files && report.failures.empty() &&
                  static_cast<int>(again.skippedNames.size()) == files;
  if (!complete) fmt::print("the import did not take every file once: {} failures\n", report.failures.size());

  // The same files into ever larger shootings: what one more photo costs must not grow with them.
  const int growFiles = std::min(files, 200);
  const fs::path growCard = root / "grow-card";
  makeCard(growCard, originals, growFiles, "GROW");
  // A few files first, untimed: the store's first write encodes every photo of the shooting once (later
  // writes reuse those texts), which is the cost of opening it, not of one more photo.
  const fs::path warmCard = root / "warm-card";
  makeCard(warmCard, originals, 10, "WARM");
  if (!run({"cp", "-r", growCard.string(), (root / "warm").string()})) return 1;
  fs::remove_all(root / "warm");
  // Each size five times on a shooting of its own, removed once measured, the median printed: one
  // run's cost moves with the disk's write-back of the runs before it, by a tenth either way. The sizes
  // take turns, so that whatever slows the machine meanwhile falls on every size alike instead of on the
  // size measured last.
  const std::vector<unsigned> growSizes{100u, 1'000u, 10'000u};
  std::vector<std::vector<double>> runs(growSizes.size());
  constexpr int kRepeats = 5;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    for (std::size_t size = 0; size < growSizes.size(); ++size) {
      const unsigned existing = growSizes[size];
      const fs::path growLibrary = root / fmt::format("Grow{}-{}.kelmoralibrary", existing, repeat);
      LiveShootingSession seed = fixture::plainShooting(existing);
      seed.createdAt = Date::now();
      seed.updatedAt = seed.createdAt;
      test::placeShooting(growLibrary, seed);
      LiveShootingStore::Locations growLocations{growLibrary, std::nullopt,
                                                 root / fmt::format("GrowAccess{}-{}", existing, repeat)};
      growLocations.writesBehind = true;
      ShootingFileImportReport grown;
      double ms = 0;
      {
        LiveShootingStore growStore(growLocations);
        (void)importOffMain(growStore, seed.sessionID, warmCard);
        ShootingThumbnailStore::queue().sync([] {});
        // The warm-up's access.json (with its copy of the record, 17 MB at 10,000 photos) is written a
        // moment after its commit: written now, not during the import measured, whose own one falls
        // after its end likewise.
        growStore.places().flushAccessCache();
        run({"sync"});
        begin = Clock::now();
        grown = importOffMain(growStore, seed.sessionID, growCard);
        ms = msSince(begin);
        ShootingThumbnailStore::queue().sync([] {});
      }
      fs::remove_all(growLibrary);
      fs::remove_all(growLocations.accessCacheDirectory.value());
      runs[size].push_back(ms);
      line(fmt::format("{} files into {} photos, run {} ({} imported)", growFiles, existing, repeat + 1,
                       grown.imported.size()),
           ms, growFiles);
      complete = complete && static_cast<int>(grown.imported.size()) == growFiles;
    }
  }
  std::vector<double> perFile;
  for (std::size_t size = 0; size < growSizes.size(); ++size) {
    std::sort(runs[size].begin(), runs[size].end());
    const double median = runs[size][kRepeats / 2];
    perFile.push_back(median / growFiles);
    line(fmt::format("{} files into {} photos, median of {}", growFiles, growSizes[size], kRepeats), median,
         growFiles);
  }
  fmt::print("cost per file at 10,000 / at 100 photos: {:.2f}\n", perFile.back() / perFile.front());
  fmt::print("cost per file at 1,000 / at 100 photos: {:.2f}\n", perFile[1] / perFile.front());

  // The filmstrip after each commit, through the workspace model.
  makeCard(card, originals, files);
  {
    LiveShootingSession seed = fixture::plainShooting(10'000);
    seed.createdAt = Date::now();
    seed.updatedAt = seed.createdAt;
    test::WorkspaceHarness h{{seed}};
    const auto opened = h.store->session(seed.sessionID);
    if (!opened || !h.topics.history()->presentLiveHistory(*opened, [&](const LiveShootingPhoto& photo) {
          return h.store->places().originalURL(seed.sessionID, photo.committedName);
        })) {
      fmt::print(stderr, "the workspace did not open the shooting\n");
      return 1;
    }
    std::mutex lock;
    std::map<std::string, Clock::time_point> committedAt;  // under `lock`
    std::map<std::string, Clock::time_point> shownAt;      // main queue
    std::size_t seen = h.model->selection().filmstripItems->size();
    auto shown = h.model->selection().filmstripItems.subscribe(
        [&](const std::vector<ShootingFilmstripItem>& items) {
          const auto now = Clock::now();
          for (std::size_t i = std::min(seen, items.size()); i < items.size(); ++i)
            shownAt.emplace(items[i].id, now);
          seen = items.size();
        },
        {.skipFirst = true});
    // The store's imports, each photo's commit time noted, shown through the workspace model.
    struct TimedImports : ShootingFileImportPresenter::Services {
      TimedImports(test::WorkspaceHarness& h, std::mutex& lock, std::map<std::string, Clock::time_point>& at)
          : h(h), lock(lock), committedAt(at) {}
      std::shared_ptr<ShootingImportCancellation> startImport(
          const UUID& id, std::vector<fs::path> urls, std::optional<UUID> group,
          ShootingFileImportPresenter::Progress progress, ShootingFileImportPresenter::Imported imported,
          ShootingFileImportPresenter::Completion completion) override {
        return h.store->imports().startImageImport(
            id, std::move(urls), group, std::move(progress),
            [this, imported = std::move(imported)](const LiveShootingPhoto& photo) {
              {
                std::lock_guard guard(lock);
                committedAt.emplace(photo.photoID, Clock::now());
              }
              imported(photo);
            },
            std::move(completion));
      }
      std::optional<fs::path> originalURL(const UUID& id, std::string_view name) override {
        return h.store->places().originalURL(id, name);
      }
      void presentLiveOriginals(std::vector<LiveOriginalArrival> arrivals) override {
        h.topics.intake()->presentLiveOriginals(std::move(arrivals));
      }
      test::WorkspaceHarness& h;
      std::mutex& lock;
      std::map<std::string, Clock::time_point>& committedAt;
    };
    auto presenter =
        ShootingFileImportPresenter::create(std::make_shared<TimedImports>(h, lock, committedAt));
    begin = Clock::now();
    presenter->start(seed.sessionID, {card}, std::nullopt);
    const bool done = MainQueue::runUntil(
        [&] {
          const auto& snapshot = presenter->snapshot.value();
          if (!snapshot || snapshot->phase != ShootingImportPhase::finished) return false;
          std::lock_guard guard(lock);
          return shownAt.size() >= committedAt.size();
        },
        std::chrono::minutes(10));
    const double wall = msSince(begin);
    std::vector<double> latencies;
    std::pair<Clock::time_point, double> last{Clock::time_point::min(), 0};
    {
      std::lock_guard guard(lock);
      for (const auto& [id, committed] : committedAt) {
        auto it = shownAt.find(id);
        if (it == shownAt.end()) continue;
        const double ms = std::chrono::duration<double, std::milli>(it->second - committed).count();
        latencies.push_back(ms);
        if (committed > last.first) last = {committed, ms};
      }
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
      return latencies.empty() ? 0.0 : latencies[static_cast<std::size_t>(q * (latencies.size() - 1))];
    };
    line(fmt::format("{} files into 10000 photos, workspace open ({} shown)", files, latencies.size()), wall,
         files);
    fmt::print("commit until shown in the filmstrip: median {:.1f} ms, p95 {:.1f} ms, max {:.1f} ms\n",
               at(0.5), at(0.95), latencies.empty() ? 0.0 : latencies.back());
    fmt::print("the last photo: shown {:.1f} ms after its commit (target <= 1000 ms)\n", last.second);
    complete = complete && done && static_cast<int>(latencies.size()) == files;
    ShootingThumbnailStore::queue().sync([] {});
  }
  fs::remove_all(root);
  return complete ? 0 : 1;
}

// Guards the benchmark's analyses against figures that do not add up (percentiles, speed-ups and the
// best level picked from the wrong levels), a container that does not give back the bytes packed into
// it or unpacks a name outside its folder, runs that leave their files behind or write into a folder
// that was already there, and failures or cancels reported as finished runs.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "Shared/StorageBenchmark/StorageBenchmarkAnalysis.hpp"
#include "Shared/StorageBenchmark/StorageBenchmarkContainer.hpp"
#include "Shared/StorageBenchmark/StorageBenchmarkRunner.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Analysis = StorageBenchmarkAnalysis::LevelRun;

// Byte i is seed + 7 * i, cut to eight bits; seed 1 gives 1, 8, 15. As 7 and 256 share no factor,
// the pattern repeats only after 256 bytes, so a lost or shifted byte shows up in a comparison. A
// size of 0 still creates the file, and the stream is closed on return, so sizes can be read right
// afterwards.
void writeBytes(const fs::path& path, std::size_t size, unsigned char seed) {
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(seed + i * 7));
}

TEST(StorageBenchmarkAnalysis, PhaseStatsTakeNearestRankAndMiddleMean) {
  struct Case {
    const char* name;
    std::vector<double> values;
    StorageBenchmarkPhaseStats expected;
  };
  std::vector<double> twenty;
  // Filled from 20 down to 1, so the percentiles come out right only if the values are sorted
  // first.
  for (int i = 20; i >= 1; --i) twenty.push_back(i);
  // Each expected row starts with the total and ends with the count. The 95th percentile is the
  // value at rank ceil(0.95 * n): rank 19 of twenty gives 19, and rank 4 of four gives 4. The mean
  // and the middle value agree in each row, and for an even count the middle is the mean of the
  // two central values, (2 + 3) / 2 = 2.5. No values give zeros and no division by zero.
  const Case cases[] = {
      {"none", {}, {0, 0, 0, 0, 0, 0}},
      {"one", {0.5}, {0.5, 0.5, 0.5, 0.5, 0.5, 1}},
      {"even count unsorted", {4, 1, 3, 2}, {10, 2.5, 2.5, 4, 4, 4}},
      {"twenty: rank 19 is the 95th percentile", twenty, {210, 10.5, 10.5, 19, 20, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StorageBenchmarkAnalysis::phaseStats(c.values), c.expected);
  }
}

StorageBenchmarkParallelLevel levelAt(std::int64_t concurrency, double wallSeconds) {
  // 100 MB per level: the throughput is 100 / wall.
  StorageBenchmarkFileSample sample;
  sample.bytes = 100'000'000;
  // The single sample writes for the whole wall time whatever the concurrency, so the wall time
  // alone decides how the levels compare.
  sample.write = wallSeconds;
  return StorageBenchmarkAnalysis::level(Analysis{concurrency, wallSeconds, 65'536, {sample}, 1, 1, 1});
}

TEST(StorageBenchmarkAnalysis, BestLevelIsTheLowestWithinReachOfTheFastest) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, double>> walls;  // concurrency, seconds
    std::int64_t best;
    double scalingPercent;
    bool littleFurther;
  };
  // In the first row the levels reach 25, 50 and 100 MB/s, so level 4 wins with 100 / 25 - 1 = 300
  // percent. In the second they reach 25, 50, about 50.5 and about 50.8; level 2 is within 2
  // percent of the fastest, so the lower level is chosen. With more workers being slower, level 1
  // stays best at 0 percent. A single level says nothing about further gains, so its flag stays
  // false.
  const Case cases[] = {
      {"keeps scaling", {{1, 4}, {2, 2}, {4, 1}}, 4, 300, false},
      {"flat after two", {{1, 4}, {2, 2}, {4, 1.98}, {8, 1.97}}, 2, 100, true},
      {"worse with more", {{1, 1}, {2, 1.5}, {4, 3}}, 1, 0, true},
      {"one level", {{1, 2}}, 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<StorageBenchmarkParallelLevel> levels;
    for (const auto& [concurrency, wall] : c.walls) levels.push_back(levelAt(concurrency, wall));
    // The 10 and the 10'000'000 multiply to the 100 MB that each level moved.
    const auto analysis = StorageBenchmarkAnalysis::parallel(levels, 10, 10'000'000, 65'536);
    EXPECT_EQ(analysis.bestConcurrency, c.best);
    EXPECT_EQ(analysis.scalingFrom, 1);
    EXPECT_EQ(analysis.scalingTo, c.best);
    EXPECT_NEAR(analysis.scalingPercent, c.scalingPercent, 1e-9);
    EXPECT_EQ(analysis.littleFurtherImprovement, c.littleFurther);
    EXPECT_DOUBLE_EQ(analysis.levels.front().speedup, 1.0);
    // The found iterator is dereferenced at once, so the best value in a row must be one of that
    // row's concurrencies.
    const auto& best =
        *std::ranges::find(analysis.levels, c.best, &StorageBenchmarkParallelLevel::concurrency);
    // The summary must repeat the figures of the chosen level, whose speed-up is measured against
    // the first level at 1.0.
    EXPECT_DOUBLE_EQ(analysis.bestSpeedup, best.speedup);
    EXPECT_DOUBLE_EQ(analysis.bestThroughput, best.effectiveMegabytesPerSecond);
    EXPECT_NEAR(best.speedupPercent, (best.speedup - 1) * 100, 1e-9);
  }
  // Two workers that each wrote for a second moved 100 MB in one second of writing.
  StorageBenchmarkFileSample half;
  half.bytes = 50'000'000;
  half.write = 1;
  // The wall time of 1.25 s is longer than the writing, so the effective rate is 100 / 1.25 = 80
  // MB/s while the write-only rate ignores the extra quarter second.
  const auto two = StorageBenchmarkAnalysis::level(Analysis{2, 1.25, 65'536, {half, half}, 2, 1, 1});
  EXPECT_DOUBLE_EQ(two.writeOnlyMegabytesPerSecond, 100);
  EXPECT_DOUBLE_EQ(two.effectiveMegabytesPerSecond, 80);
  EXPECT_EQ(two.write.count, 2);
}

TEST(StorageBenchmarkContainer, GivesBackEveryByteAndRefusesDamage) {
  test::TempDir dir;
  const std::vector<fs::path> originals{dir / "IMG_1.HEIC", dir / "empty.jpg", dir / "IMG_2.DNG"};
  writeBytes(originals[0], 3'000'000, 1);
  writeBytes(originals[1], 0, 0);
  // One byte more than 1 MiB, so copying in blocks of 1 MiB ends with a block of a single byte.
  writeBytes(originals[2], 1'048'577, 9);
  const auto container = dir / "c.kbc";
  const auto size = StorageBenchmarkContainer::pack(originals, container);
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(*size, static_cast<std::int64_t>(fs::file_size(container)));
  // The contents add up to 3'000'000 + 0 + 1'048'577 = 4'048'577 bytes; the container must be
  // larger because it also holds names and lengths.
  EXPECT_GT(*size, 4'048'577);
  EXPECT_FALSE(StorageBenchmarkContainer::pack(originals, container)) << "an existing file is not replaced";

  fs::create_directory(dir / "out");
  const auto unpacked = StorageBenchmarkContainer::unpack(container, dir / "out");
  ASSERT_TRUE(unpacked) << unpacked.error();
  ASSERT_EQ(unpacked->size(), 3u);
  // The results come back in the order of the originals, and validate is handed the two lists in
  // that same order.
  EXPECT_EQ((*unpacked)[2], dir / "out" / "IMG_2.DNG");
  EXPECT_TRUE(StorageBenchmarkContainer::validate(originals, *unpacked));
  {
    // Opening for both reading and writing keeps the content; an output-only stream would empty
    // the file, and validate could then fail on the size alone. The enclosing block closes the
    // stream, so the change is on disk before the comparison.
    std::fstream change((*unpacked)[2], std::ios::binary | std::ios::in | std::ios::out);
    // Offset 1'048'576 is the last byte of the 1'048'577. The pattern puts 9 there, so writing 'x'
    // surely changes it while the size stays the same.
    change.seekp(1'048'576);
    change.put('x');
  }
  EXPECT_FALSE(StorageBenchmarkContainer::validate(originals, *unpacked)) << "the last byte differs";

  // Containers written by hand: a name that leaves the folder, one cut short, trailing bytes.
  const auto entry = [](std::string name, std::string content) {
    // An entry is a 4-byte name length, the name, an 8-byte content length and the content. The
    // lengths are written lowest byte first by shifting, so the result does not depend on the
    // machine's byte order. The name "a" with "abcdef" takes 4 + 1 + 8 + 6 = 19 bytes.
    std::string bytes;
    const auto le = [&](std::uint64_t v, int n) {
      for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
    };
    le(name.size(), 4);
    bytes += name;
    le(content.size(), 8);
    return bytes + content;
  };
  const auto header = [](std::uint64_t count) {
    // The header is an 8-byte marker followed by the number of entries in 8 bytes, 16 bytes in
    // all.
    std::string bytes = "KBENCHC1";
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(count >> (8 * i)));
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each row breaks one rule of the layout. The cut row is 16 + 19 = 35 bytes long; keeping 30
  // leaves the lengths whole but only one of the six content bytes. The row with two announced
  // files holds one entry, so reading runs out at the second. The junk row is complete up to its
  // last four bytes, so the end of the container has to be checked as well.
  const Case damaged[] = {
      {"parent", header(1) + entry("..", "x")},
      {"path", header(1) + entry("../escape", "x")},
      {"backslash", header(1) + entry("a\\b", "x")},
      {"empty name", header(1) + entry("", "x")},
      {"cut in the bytes", (header(1) + entry("a", "abcdef")).substr(0, 30)},
      {"more files announced", header(2) + entry("b", "x")},
      {"trailing bytes", header(1) + entry("c", "x") + "junk"},
      {"another format", "PK\x03\x04"},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.name);
    const auto file = dir / (std::string("damaged-") + c.name);
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // unpack reads them.
    std::ofstream(file, std::ios::binary) << c.bytes;
    // A folder for each row keeps what one case may have unpacked away from the next.
    const auto folder = dir / (std::string("into-") + c.name);
    fs::create_directory(folder);
    const auto result = StorageBenchmarkContainer::unpack(file, folder);
    // The error text is read next, which needs a failed result, so the test stops here if an
    // unpack succeeds.
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("damaged"), std::string::npos) << result.error();
  }
  // The "../escape" row unpacks into a folder directly under dir, so a name that got out would
  // have landed at this path.
  EXPECT_FALSE(fs::exists(dir / "escape"));
}

// A run over real files: sources in a local folder, the destination another; the copier copies with the
// standard library into the folder it makes, the removal removes.
struct RealRun {
  // The two folders below are built from dir, and members are initialized in the order they are
  // declared, so dir has to stay first.
  test::TempDir dir{"kelmora-storage-bench"};
  fs::path local = dir / "local";
  fs::path destination = dir / "destination";
  std::vector<fs::path> photos;
  std::int64_t photoBytes = 0;
  std::vector<fs::path> removed;
  std::vector<StorageBenchmarkProgress> progress;
  std::vector<std::int64_t> workerCounts;

  RealRun() {
    fs::create_directories(local);
    fs::create_directories(destination);
    // The sizes add up to 805'537 bytes. With blocks of 65'536 they cover an empty file, one of
    // exactly one block and several that end in a partial block; the block counts in the photo
    // analysis test depend on these numbers.
    const std::size_t sizes[] = {200'000, 0, 150'001, 65'536, 90'000, 300'000};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      photos.push_back(local / ("IMG_" + std::to_string(i) + ".JPG"));
      writeBytes(photos.back(), sizes[i], static_cast<unsigned char>(i));
      photoBytes += static_cast<std::int64_t>(sizes[i]);
    }
  }

  StorageBenchmarkRunner::Plan plan(StorageBenchmarkScope scope) const {
    StorageBenchmarkRunner::Plan p;
    p.destinationDirectory = destination;
    // The local work folder is also where the sources lie, so leftovers() has to tell the photos
    // from what a run adds there.
    p.localBenchmarkPath = local;
    p.photoSources = photos;
    p.photoBytes = photoBytes;
    p.scope = scope;
    p.blockBytes = 65'536;
    p.concurrencyLevels = {1, 2, 4};
    return p;
  }

  // The copier, the removal and the worker function stand in for the real ones. Two of them
  // capture this object, so it must outlive the runner; the tests declare it first for that
  // reason.
  std::shared_ptr<StorageBenchmarkRunner> runner() {
    return std::make_shared<StorageBenchmarkRunner>(
        [](const StorageBenchmarkCopyRequest& request)
            -> std::expected<StorageBenchmarkCopyMeasurement, std::string> {
          std::error_code error;
          // create_directory answers false for a folder that already exists, even without setting
          // an error, so the copier never writes into a folder it did not make.
          if (!fs::create_directory(request.destinationDirectory, error)) return std::unexpected("exists");
          std::int64_t bytes = 0;
          for (const auto& source : request.sources) {
            fs::copy_file(source, request.destinationDirectory / source.filename(), error);
            if (error) return std::unexpected(error.message());
            bytes += static_cast<std::int64_t>(fs::file_size(source));
            // Progress is reported once for each file with its whole size, which is 0 for the
            // empty one.
            request.onDelta(static_cast<std::int64_t>(fs::file_size(source)));
          }
          // The time is a fixed 0.01 s, so a test can tell whether the report takes the copier's
          // figure or measures the time itself.
          return StorageBenchmarkCopyMeasurement{bytes, static_cast<std::int64_t>(request.sources.size()),
                                                 0.01};
        },
        [this](const fs::path& owned) -> std::expected<void, StorageBenchmarkCleanupIssue> {
          // The path is noted before the removal is tried, so the list shows each request in order
          // even if the removal fails.
          removed.push_back(owned);
          std::error_code error;
          fs::remove_all(owned, error);
          if (error) return std::unexpected(StorageBenchmarkCleanupIssue{owned.string()});
          return {};
        },
        StorageBenchmarkContext{"1.0", "Debian 12", Date::fromSecondsSince1970(1'700'000'000)},
        StorageBenchmarkRunner::Clock{},
        [this](std::int64_t count, const std::function<void(std::int64_t)>& body) {
          workerCounts.push_back(count);
          std::vector<std::jthread> threads;
          // Each thread gets its own copy of the body and of its index. A jthread joins when
          // destroyed, so leaving this function waits for all workers, and the runner can read
          // their results afterwards.
          for (std::int64_t worker = 0; worker < count; ++worker) threads.emplace_back(body, worker);
        });
  }

  StorageBenchmarkReport run(StorageBenchmarkScope scope, std::shared_ptr<StorageBenchmarkRunner> with = {}) {
    // Tests that ask for failure() afterwards pass in their own runner, since one made here is
    // gone when the call returns.
    if (!with) with = runner();
    return with->run(plan(scope), [&](const auto& p) { progress.push_back(p); });
  }

  // What the run left: nothing at the destination, only the sources locally.
  std::vector<fs::path> leftovers() const {
    // At the destination every entry at any depth counts as left behind. Locally only the top
    // level is listed, with the photos themselves left out.
    std::vector<fs::path> left;
    for (const auto& entry : fs::recursive_directory_iterator(destination)) left.push_back(entry.path());
    for (const auto& entry : fs::directory_iterator(local))
      if (std::ranges::find(photos, entry.path()) == photos.end()) left.push_back(entry.path());
    return left;
  }

  // Tells whether at least one recorded report carried this kind of stage; order and number are
  // not looked at.
  template <class Stage>
  bool saw() const {
    return std::ranges::any_of(progress,
                               [](const auto& p) { return std::holds_alternative<Stage>(p.stage); });
  }
};

TEST(StorageBenchmarkRunner, ContainerIsPackedSentUnpackedAndCheckedOverRealFiles) {
  RealRun files;
  const auto report = files.run(StorageBenchmarkScope::containerOnly);
  EXPECT_EQ(report.outcome, StorageBenchmarkOutcome::completed);
  EXPECT_EQ(report.scope, StorageBenchmarkScope::containerOnly);
  // The checks below dereference the container, so the test has to stop here if it is absent.
  ASSERT_TRUE(report.container);
  EXPECT_EQ(report.container->fileCount, 6);
  EXPECT_EQ(report.container->originalBytes, files.photoBytes);
  EXPECT_GT(report.container->containerBytes, files.photoBytes) << "names and sizes travel with the bytes";
  // Only the container travels, so the bytes sent are its size and not the sum of the photos.
  EXPECT_EQ(report.transferredBytes, report.container->containerBytes);
  EXPECT_FALSE(report.container->failed);
  EXPECT_DOUBLE_EQ(report.container->transferSeconds, 0.01) << "the copier's own measurement";
  // These times come from the real clock and can only be checked as above zero, unlike the
  // transfer time.
  EXPECT_GT(report.container->unpackSeconds, 0);
  EXPECT_GT(report.container->validationSeconds, 0);
  // A phase may report many times, so repeats in a row are folded into one and only the order of
  // phases is compared. Checking the result has a time of its own in the report but no phase here.
  std::vector<StorageBenchmarkContainerPhase> phases;
  for (const auto& p : files.progress)
    if (const auto* c = std::get_if<StorageBenchmarkProgress::Container>(&p.stage))
      if (phases.empty() || phases.back() != c->phase) phases.push_back(c->phase);
  EXPECT_EQ(phases,
            (std::vector{StorageBenchmarkContainerPhase::pack, StorageBenchmarkContainerPhase::transfer,
                         StorageBenchmarkContainerPhase::unpack}));
  EXPECT_TRUE(files.leftovers().empty());
  // A run for one scope must leave the results of all other scopes empty.
  EXPECT_FALSE(report.photoAnalysis || report.parallelAnalysis || report.serialCreateAnalysis ||
               !report.rows.empty());
}

TEST(StorageBenchmarkRunner, PhotoAnalysisTimesEveryFileAndBlockAgainstALocalControl) {
  RealRun files;
  const auto report = files.run(StorageBenchmarkScope::photoAnalysis);
  EXPECT_EQ(report.outcome, StorageBenchmarkOutcome::completed);
  ASSERT_TRUE(report.photoAnalysis);
  for (const auto* summary : {&report.photoAnalysis->photo, &report.photoAnalysis->control}) {
    EXPECT_EQ(summary->fileCount, 6);
    EXPECT_EQ(summary->bytes, files.photoBytes);
    EXPECT_EQ(summary->blockBytes, 65'536);
    // Blocks of 64 KiB: 4 + 0 + 3 + 1 + 2 + 5 writes; the empty file writes nothing.
    EXPECT_EQ(summary->blockWrites.count, 15);
    // Five of the six files have a first block, which leaves 15 - 5 = 10 following writes. The
    // empty file still counts in the times per file, so those stand at 6.
    EXPECT_EQ(summary->firstWrites.count, 5);
    EXPECT_EQ(summary->followingWrites.count, 10);
    EXPECT_EQ(summary->timeToFirstWrite.count, 6);
    EXPECT_EQ(summary->completeFile.count, 6);
    // Six files in a row have 6 - 1 = 5 gaps between them.
    EXPECT_EQ(summary->interFile.count, 5) << "a gap between each two files";
    EXPECT_EQ(summary->sourceOpen.count, 6);
    // The files are handled one after another, so their times added up cannot exceed the wall
    // time; what is left over must not be negative.
    EXPECT_GE(summary->wallSeconds, summary->completeFile.total);
    EXPECT_GE(summary->otherSeconds, 0);
  }
  EXPECT_EQ(report.transferredBytes, files.photoBytes) << "the control stays local";
  EXPECT_TRUE(files.saw<StorageBenchmarkProgress::Analyzing>());
  // The folder at the destination is removed before the local control folder. The extra
  // parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(files.removed,
            (std::vector{files.destination / "photo-analysis", files.local / "photo-control"}));
  EXPECT_TRUE(files.leftovers().empty());
}

TEST(StorageBenchmarkRunner, ParallelLevelsCopyEveryFileOnTheirWorkersAndSerialCreatesOneAtATime) {
  // Both scopes run the same levels and share their expectations; they differ in where the result
  // is stored, in the folder names and in how many creates may overlap.
  for (const auto scope : {StorageBenchmarkScope::parallelFiles, StorageBenchmarkScope::serialCreate}) {
    SCOPED_TRACE(std::string(rawValue(scope)));
    RealRun files;
    const auto report = files.run(scope);
    EXPECT_EQ(report.outcome, StorageBenchmarkOutcome::completed);
    const bool serial = scope == StorageBenchmarkScope::serialCreate;
    const auto& analysis = serial ? report.serialCreateAnalysis : report.parallelAnalysis;
    ASSERT_TRUE(analysis);
    // The result of the other scope must stay empty, so a run cannot fill both.
    EXPECT_FALSE(serial ? report.parallelAnalysis : report.serialCreateAnalysis);
    // The worker function is called once for each level, with the level as its count and in the
    // order of the plan.
    EXPECT_EQ(files.workerCounts, (std::vector<std::int64_t>{1, 2, 4}));
    EXPECT_EQ(analysis->fileCount, 6);
    // The file size is a whole-number mean: 805'537 / 6 gives 134'256 and drops the rest.
    EXPECT_EQ(analysis->fileBytes, files.photoBytes / 6);
    EXPECT_EQ(analysis->bytes, files.photoBytes);
    ASSERT_EQ(analysis->levels.size(), 3u);
    for (const auto& level : analysis->levels) {
      SCOPED_TRACE(level.concurrency);
      EXPECT_EQ(level.fileCount, 6);
      EXPECT_EQ(level.bytes, files.photoBytes);
      // Each file records a wait for the create gate in both scopes, even where creates may
      // overlap.
      EXPECT_EQ(level.createGateWait.count, 6);
      EXPECT_GE(level.maxActivePipelines, 1);
      EXPECT_LE(level.maxActivePipelines, level.concurrency);
      // In the serial scope the gate lets one create through at a time, although several workers
      // are still active around it.
      EXPECT_LE(level.maxSimultaneousCreates, serial ? 1 : level.concurrency);
      EXPECT_GT(level.effectiveMegabytesPerSecond, 0);
    }
    // Each of the three levels copies all photos again, 3 * 805'537 = 2'416'611 bytes.
    EXPECT_EQ(report.transferredBytes, 3 * files.photoBytes);
    const auto prefix = serial ? "serial-create-" : "parallel-";
    // Each level has a folder of its own, named after its concurrency, and the removals follow the
    // order of the levels.
    EXPECT_EQ(files.removed, (std::vector{files.destination / (prefix + std::string("1")),
                                          files.destination / (prefix + std::string("2")),
                                          files.destination / (prefix + std::string("4"))}));
    EXPECT_TRUE(files.leftovers().empty());
    EXPECT_TRUE(serial ? files.saw<StorageBenchmarkProgress::SerialCreate>()
                       : files.saw<StorageBenchmarkProgress::ParallelFiles>());
  }
}

TEST(StorageBenchmarkRunner, AnalysesFailOrCancelWithoutTouchingWhatWasThere) {
  {
    SCOPED_TRACE("a folder of the user's at the analysis's name");
    RealRun files;
    // The folder and its file exist before the run, so the run does not own them. It must fail
    // without asking for any removal, which the empty list of removed paths proves.
    fs::create_directory(files.destination / "photo-analysis");
    writeBytes(files.destination / "photo-analysis" / "mine.txt", 10, 0);
    auto runner = files.runner();
    const auto report = files.run(StorageBenchmarkScope::photoAnalysis, runner);
    EXPECT_EQ(report.outcome, StorageBenchmarkOutcome::failed);
    EXPECT_FALSE(report.photoAnalysis);
    EXPECT_TRUE(fs::exists(files.destination / "photo-analysis" / "mine.txt"));
    EXPECT_TRUE(files.removed.empty());
    // The text is dereferenced next, so its presence has to be asserted first.
    ASSERT_TRUE(runner->failure());
    EXPECT_NE(runner->failure()->find("photo-analysis"), std::string::npos);
  }
  {
    SCOPED_TRACE("a source gone");
    RealRun files;
    // The photo is deleted only after the fixture has listed it, so the plan still names it and
    // the run finds it gone. The failure has to name the file, and the level's folder must be
    // removed as after a good run.
    fs::remove(files.photos[3]);
    auto runner = files.runner();
    const auto report = files.run(StorageBenchmarkScope::parallelFiles, runner);
    EXPECT_EQ(report.outcome, StorageBenchmarkOutcome::failed);
    EXPECT_FALSE(report.parallelAnalysis);
    ASSERT_TRUE(runner->failure());
    EXPECT_NE(runner->failure()->find("IMG_3.JPG"), std::string::npos) << *runner->failure();
    EXPECT_TRUE(files.leftovers().empty());
  }
  {
    SCOPED_TRACE("a container source gone");
    RealRun files;
    fs::remove(files.photos[1]);
    const auto report = files.run(StorageBenchmarkScope::containerOnly);
    EXPECT_EQ(report.outcome, StorageBenchmarkOutcome::failed);
    // A failed container run still returns its container result with the failed flag set, whereas
    // a failed photo or parallel analysis leaves its result empty.
    ASSERT_TRUE(report.container);
    EXPECT_TRUE(report.container->failed);
    EXPECT_TRUE(files.leftovers().empty()) << "the half-packed container is removed";
  }
  for (const auto scope : {StorageBenchmarkScope::containerOnly, StorageBenchmarkScope::photoAnalysis,
                           StorageBenchmarkScope::serialCreate}) {
    SCOPED_TRACE(std::string("cancelled: ") + std::string(rawValue(scope)));
    RealRun files;
    auto runner = files.runner();
    // The runner is called directly because the callback needs it to cancel. The cancel comes from
    // within the first report and again with any later one, so repeated calls must do no harm.
    const auto report = runner->run(files.plan(scope), [&](const auto&) { runner->cancel(); });
    EXPECT_EQ(report.outcome, StorageBenchmarkOutcome::cancelled);
    EXPECT_FALSE(runner->failure()) << "a cancel is no failure";
    // A cancelled analysis gives no partial result. The container is not checked here, as it may
    // be present in part.
    EXPECT_FALSE(report.photoAnalysis || report.serialCreateAnalysis);
    EXPECT_TRUE(files.leftovers().empty());
  }
}

}  // namespace
}  // namespace kelmora

// Opening a library of 50 shootings of 1,000 photos each; then, for shootings of 1,000 / 10,000 (and with
// --large 50,000) photos, plain and with attribute catalogs (about 4 KB per photo), the cost of
// persisting one review mark and of committing one received photo (alone, and four phones at once). The
// anchor is one atomic fsync'd write (file and folder) of the bytes of shooting.json as the store just
// wrote them, made after each round so both run under the same load; ratios are of medians. Everything
// else the store does is on our side of the ratio: a commit also installs the original (fsync'd), and
// access.json is written when its coalescing delay runs out. Prints the figures per size so the growth
// shows. A review mark is timed twice: the time the calling thread spends in the store (the
// application's store writes edits behind), and until the mark is durable in shooting.json.
// --open-only times opening a library of one shooting at each size beside the anchor of parsing the same
// bytes; as the shared machine's load drifts, each of its rounds opens every size in turn, one round is
// thrown away first, and the growth per photo is the median of each round's own ratio (measureOpen).
#include <fmt/format.h>
#include <malloc.h>
#include <simdjson.h>
#include <sys/resource.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingFileText.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

LiveShootingSession shootingOf(unsigned photos, double createdAt) {
  auto session = fixture::plainShooting(photos);
  session.createdAt = Date::fromSecondsSince1970(createdAt);
  session.updatedAt = session.createdAt;
  return session;
}

// Groups mirrored into a legacy attribute, a second catalog, and per photo its assignments, review,
// edits, crop, develop settings and versions.
LiveShootingSession catalogShootingOf(unsigned photos, double createdAt) {
  auto session = fixture::fullShooting(photos);
  session.sessionID = UUID::random();
  session.createdAt = Date::fromSecondsSince1970(createdAt);
  session.updatedAt = session.createdAt;
  for (auto& photo : session.photos) photo.sessionID = session.sessionID;
  return session;
}

void openLibrary(const fs::path& temp) {
  const fs::path root = temp / "Open.kelmoralibrary";
  for (unsigned i = 0; i < 50; ++i) {
    auto session = shootingOf(1'000, 1'000 + i);
    (void)ShootingStorageEngine::writeShooting(session, root / "Shootings" / session.sessionID.string());
  }
  // The first open migrates every shooting (versions, favourites) and writes it; later opens only read.
  auto start = Clock::now();
  { LiveShootingStore store({root, std::nullopt, temp / "Open Cache"}); }
  const double migratingMs = millisecondsSince(start);
  start = Clock::now();
  double openMs = 0;
  {
    LiveShootingStore store({root, std::nullopt, temp / "Open Cache"});
    openMs = millisecondsSince(start);
  }
  fmt::print("open library of 50 shootings x 1,000 photos: {:.1f} ms (first open, migrating: {:.1f} ms)\n",
             openMs, migratingMs);
}

struct Figures {
  double megabytes = 0;
  double markCallMs = 0;     // time the caller spends in the store for one review mark
  double markDurableMs = 0;  // until the mark is in shooting.json on disk
  double commitMs = 0;       // one received photo, until the store says committed
  double burstMs = 0;        // per photo while four phones commit at once (their writes shared)
  double plainMs = 0;        // one atomic fsync'd write of the same bytes (all anchors)
  double markPlainMs = 0;    // the anchors beside the marks
  double commitPlainMs = 0;  // the anchors beside the commits
  double openMs = 0;         // a new store reading the library with this shooting (the first migrates it)
  double reopenMs = 0;       // and the next one, which only reads
  double mirrorMs = 0;       // one run of the legacy group mirror, which every write runs
};

Figures measure(const fs::path& temp, LiveShootingSession big, int rounds) {
  Figures figures;
  {
    auto copy = big;
    const auto start = Clock::now();
    LiveShootingAttributeEngine::syncLegacyGroupMirror(copy);
    figures.mirrorMs = millisecondsSince(start);
  }
  const fs::path root = temp / "Bench.kelmoralibrary";
  (void)FileSystem::removeTree(root);
  const fs::path cache = temp / "Shooting Library";
  (void)FileSystem::removeTree(cache);
  const UUID id = big.sessionID;
  {
    LiveShootingStore::Locations locations{root, std::nullopt, cache};
    locations.writesBehind = true;
    LiveShootingStore store(std::move(locations));
    (void)store.save(big);
    big = *store.session(id);
    store.flushWrites();
    store.places().flushAccessCache();
    // Each round is followed by one atomic fsync'd write of the bytes the store just wrote, so the
    // store and its anchor run under the same load; the ratios are of the medians.
    const fs::path written = root / "Shootings" / id.string() / ShootingStorageEngine::kShootingFile;
    const auto anchor = [&](std::vector<double>& anchors) {
      const auto bytes = FileSystem::readTextFile(written);
      if (!bytes) return;
      const auto start = Clock::now();
      (void)FileSystem::writeAtomically(temp / "plain.json", *bytes);
      anchors.push_back(millisecondsSince(start));
    };
    std::vector<double> calls, marks, markAnchors;
    for (int i = 0; i < rounds; ++i) {
      PortableShootingReview review = PortableShootingReview::blank();
      review.rating = (i % 5) + 1;
      const auto start = Clock::now();
      if (!store.edits().setReview(id, big.photos[static_cast<std::size_t>(i)].photoID, review))
        return figures;
      calls.push_back(millisecondsSince(start));
      store.flushWrites();
      marks.push_back(millisecondsSince(start));
      anchor(markAnchors);
    }
    figures.markCallMs = median(calls);
    figures.markDurableMs = median(marks);
    figures.markPlainMs = median(markAnchors);

    const fs::path staging = temp / "staging";
    (void)FileSystem::createDirectories(staging);
    std::vector<double> commits, commitAnchors;
    for (int i = 0; i < rounds; ++i) {
      const std::string name = fmt::format("IMG_{:05}.JPG", i);
      (void)FileSystem::writeAtomically(staging / name, std::string(4096, 'x'));
      ShootingIntake::CommitRequest request;
      request.sessionID = id;
      request.sourceURL = staging / name;
      request.sourceDeviceID = "bench-phone";
      request.filename = name;
      request.photoID = fmt::format("bench-{}", i);
      request.allowDormant = true;
      const auto start = Clock::now();
      if (!store.intake().commitOriginal(request)) return figures;
      commits.push_back(millisecondsSince(start));
      anchor(commitAnchors);
    }
    figures.commitMs = median(commits);
    figures.commitPlainMs = median(commitAnchors);
    auto anchors = markAnchors;
    anchors.insert(anchors.end(), commitAnchors.begin(), commitAnchors.end());
    figures.plainMs = median(anchors);

    constexpr int kPhones = 4;
    std::vector<std::thread> phones;
    const auto start = Clock::now();
    for (int phone = 0; phone < kPhones; ++phone) {
      phones.emplace_back([&, phone] {
        for (int i = 0; i < rounds; ++i) {
          const std::string name = fmt::format("P{}_{:05}.JPG", phone, i);
          (void)FileSystem::writeAtomically(staging / name, std::string(4096, 'y'));
          ShootingIntake::CommitRequest request;
          request.sessionID = id;
          request.sourceURL = staging / name;
          request.sourceDeviceID = fmt::format("bench-phone-{}", phone);
          request.filename = name;
          request.photoID = fmt::format("burst-{}-{}", phone, i);
          request.allowDormant = true;
          (void)store.intake().commitOriginal(request);
        }
      });
    }
    for (auto& phone : phones) phone.join();
    figures.burstMs = millisecondsSince(start) / (kPhones * rounds);
    store.places().flushAccessCache();
    big = *store.session(id);
  }
  const auto start = Clock::now();
  { LiveShootingStore store({root, std::nullopt, cache}); }
  figures.openMs = millisecondsSince(start);
  const auto again = Clock::now();
  { LiveShootingStore store({root, std::nullopt, cache}); }
  figures.reopenMs = millisecondsSince(again);
  figures.megabytes = static_cast<double>(ShootingStorageEngine::encode(big)->size()) / 1e6;
  return figures;
}

// Opening a library that holds one shooting the store wrote and migrated before (so its photos carry
// their versions, as every shooting the application keeps does), beside reading and decoding its
// shooting.json alone, and beside the anchor: reading the same file and parsing its bytes with
// nlohmann/json (the library our records are coded with) into that library's value tree, in this process.
// That is the work an open cannot skip (the file's bytes into values a program can use, as Python's
// json.loads does) with the same library, so the ratio is what building the shooting and the library
// costs above it. Beside it, simdjson's parse of the same file (the parser under our decode), which
// builds no values at all: the floor of any open, not a like-for-like anchor.
// The machine is shared, and its load drifts over a run by more than the growth this measures, so every
// size is prepared first and each round then opens every size in turn, ours and the anchors alternating;
// one round before the counted ones is thrown away (the first touch of each file and of the process's
// heap). The rounds then run warm, as a process does that has read documents before: the anchor's values
// come from the heap the allocator kept, and the JSON reader keeps its buffers too (JsonReaderBuffersKept),
// which it otherwise gives back after each document past about 16 MB, as the store's reads keep their
// text's buffer (ShootingFileText::BufferKept, otherwise given back after the store's open), so that only
// the largest size would not start on fresh pages in every round (on this kind of machine a fresh page
// costs more than the parse of what it holds; a smaller text comes from the heap the allocator kept,
// while one of a few hundred megabytes is mapped afresh each time, the anchor's as well). An open is timed
// until the store is open, and the anchor until its value is built, as json.loads is; the store's close and
// the value's release are timed apart and printed beside them, since a release may pay for what the step
// before it freed (the allocator sorts freed blocks out and gives the heap's top back when it next frees).
// --settle-heap settles the heap before each step instead and keeps no reader or text buffers, every step
// then starting on fresh pages as a program's first open does. Figures are medians over the rounds, and the
// growth of the cost per photo from the smallest to the largest size is the median of each round's own ratio,
// so ours and the anchor's are taken under the same load. Beside them, the minor page faults of each (fresh
// pages first touched), which is where a large open parts from a small one.
struct OpenCase {
  fs::path root;
  fs::path cache;
  fs::path file;
  std::size_t photos = 0;
  std::size_t bytes = 0;
  std::vector<double> opens, decodes, anchors, floors;
  std::vector<double> closes, releases;          // the store's close, the anchor's value let go
  std::vector<double> openFaults, anchorFaults;  // minor page faults, each a fresh page first touched
};

std::optional<OpenCase> prepareOpen(const fs::path& temp, LiveShootingSession big) {
  OpenCase open;
  open.root = temp / fmt::format("Reopen {}.kelmoralibrary", big.photos.size());
  (void)FileSystem::removeTree(open.root);
  open.cache = temp / fmt::format("Reopen Cache {}", big.photos.size());
  (void)FileSystem::removeTree(open.cache);
  const UUID id = big.sessionID;
  open.photos = big.photos.size();
  {
    LiveShootingStore store({open.root, std::nullopt, open.cache});
    (void)store.save(std::move(big));
  }
  { LiveShootingStore store({open.root, std::nullopt, open.cache}); }
  open.file = open.root / "Shootings" / id.string() / ShootingStorageEngine::kShootingFile;
  const auto text = FileSystem::readTextFile(open.file);
  if (!text) return std::nullopt;
  open.bytes = text->size();
  return open;
}

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// With `settle`, the heap as a program that has just started finds it: what the step before freed is
// sorted out and given back now, not in the middle of the next step (which bills a small open for
// freeing a large shooting), so each step also takes fresh pages for all it builds.
long settledHeapFaults(bool settle) {
  if (settle) malloc_trim(0);
  return minorFaults();
}

// One round of `open`: ours, the anchor, the floor and the decode alone, timed in that order.
bool openRound(OpenCase& open, simdjson::dom::parser& parser, bool counted, bool settle) {
  long faults = settledHeapFaults(settle);
  auto start = Clock::now();
  std::optional<LiveShootingStore> store(std::in_place,
                                         LiveShootingStore::Locations{open.root, std::nullopt, open.cache});
  const double ours = millisecondsSince(start);
  const long oursFaults = minorFaults() - faults;
  start = Clock::now();
  store.reset();
  const double close = millisecondsSince(start);
  faults = settledHeapFaults(settle);
  start = Clock::now();
  nlohmann::json value;
  {
    const auto text = FileSystem::readTextFile(open.file);
    if (!text) return false;
    value = nlohmann::json::parse(*text);
    if (!value.is_object()) return false;
  }
  const double anchor = millisecondsSince(start);
  const long anchorFaults = minorFaults() - faults;
  start = Clock::now();
  value = nlohmann::json();
  const double release = millisecondsSince(start);
  (void)settledHeapFaults(settle);
  start = Clock::now();
  {
    auto padded = simdjson::padded_string::load(open.file.string());
    if (padded.error() || parser.parse(padded.value()).error()) return false;
  }
  const double floor = millisecondsSince(start);
  (void)settledHeapFaults(settle);
  start = Clock::now();
  {
    const auto text = FileSystem::readTextFile(open.file);
    if (!text || !LiveShootingSessionDecoding::decodeIfPossible(*text)) return false;
  }
  const double decode = millisecondsSince(start);
  if (!counted) return true;
  open.opens.push_back(ours);
  open.closes.push_back(close);
  open.releases.push_back(release);
  open.anchors.push_back(anchor);
  open.floors.push_back(floor);
  open.decodes.push_back(decode);
  open.openFaults.push_back(static_cast<double>(oursFaults));
  open.anchorFaults.push_back(static_cast<double>(anchorFaults));
  return true;
}

double perPhoto(double ms, std::size_t photos) {
  return ms * 1000.0 / static_cast<double>(photos);
}

void measureOpen(const fs::path& temp, const std::vector<unsigned>& sizes, bool catalogs, int rounds,
                 bool settle) {
  std::vector<OpenCase> cases;
  for (const unsigned photos : sizes) {
    auto open = prepareOpen(temp, catalogs ? catalogShootingOf(photos, 5'000) : shootingOf(photos, 5'000));
    if (!open) return;
    cases.push_back(std::move(*open));
  }
  simdjson::dom::parser parser;
  std::optional<JsonReaderBuffersKept> warm;
  std::optional<ShootingFileText::BufferKept> warmText;
  if (!settle) {
    warm.emplace();
    warmText.emplace();
  }
  for (int round = 0; round <= rounds; ++round) {
    for (auto& open : cases) {
      if (!openRound(open, parser, round > 0, settle)) return;
    }
  }
  for (const auto& open : cases) {
    const double ours = median(open.opens);
    const double anchor = median(open.anchors);
    fmt::print(
        "{:>6} photos {:<9} {:6.1f} MB | open {:7.1f} ms ({:5.1f} us/photo) | read + decode shooting.json "
        "{:7.1f} ms | anchor: read + nlohmann::json::parse of the same bytes in-process {:7.1f} ms "
        "({:5.1f} us/photo) | open {:.2f}x decode, {:.2f}x anchor | floor, simdjson parse only {:6.1f} ms | "
        "page faults per 1,000 photos: open {:.0f}, anchor {:.0f} | close {:5.1f} ms, anchor's value let go "
        "{:5.1f} ms\n",
        open.photos, catalogs ? "catalogs" : "plain", static_cast<double>(open.bytes) / 1e6, ours,
        perPhoto(ours, open.photos), median(open.decodes), anchor, perPhoto(anchor, open.photos),
        ours / median(open.decodes), ours / anchor, median(open.floors),
        perPhoto(median(open.openFaults), open.photos), perPhoto(median(open.anchorFaults), open.photos),
        median(open.closes), median(open.releases));
  }
  if (cases.size() > 1) {
    const OpenCase& small = cases.front();
    const OpenCase& large = cases.back();
    std::vector<double> ours, anchors;
    for (std::size_t i = 0; i < small.opens.size(); ++i) {
      ours.push_back(perPhoto(large.opens[i], large.photos) / perPhoto(small.opens[i], small.photos));
      anchors.push_back(perPhoto(large.anchors[i], large.photos) / perPhoto(small.anchors[i], small.photos));
    }
    fmt::print(
        "cost per photo, {} photos against {} ({}, {} rounds, medians of each round's ratio): open "
        "{:+.0f} %, anchor {:+.0f} %\n",
        large.photos, small.photos, catalogs ? "catalogs" : "plain", rounds, (median(ours) - 1) * 100,
        (median(anchors) - 1) * 100);
  }
  std::fflush(stdout);
}

struct Options {
  std::vector<unsigned> sizes{1'000, 10'000};
  std::vector<bool> kinds{false, true};  // plain, with catalogs
  bool openLibrary = true;
  bool mirrorOnly = false;  // only the legacy group mirror, at 1,000 / 10,000 / 50,000 photos
  bool openOnly = false;    // only opening a library that holds one shooting, beside decoding its file
  int openRounds = 7;       // counted rounds of the open, after the one thrown away
  bool settleHeap = false;  // the open's steps each on a heap given back by malloc_trim
};

int run(const Options& options) {
  if (options.mirrorOnly) {
    for (const unsigned photos : {1'000u, 10'000u, 50'000u}) {
      auto shooting = catalogShootingOf(photos, 5'000);
      const auto start = Clock::now();
      LiveShootingAttributeEngine::syncLegacyGroupMirror(shooting);
      fmt::print("legacy group mirror, {:>6} photos: {:.2f} ms\n", photos, millisecondsSince(start));
    }
    return 0;
  }
  auto temp = Paths::makeTemporaryDirectory("shooting-store-bench");
  if (!temp) return 1;
  if (options.openOnly) {
    for (const bool catalogs : options.kinds)
      measureOpen(*temp, options.sizes, catalogs, options.openRounds, options.settleHeap);
    (void)FileSystem::removeTree(*temp);
    return 0;
  }
  if (options.openLibrary) openLibrary(*temp);
  const auto& sizes = options.sizes;
  for (const bool catalogs : options.kinds) {
    for (const unsigned photos : sizes) {
      const int rounds = photos >= 50'000 ? 5 : 10;
      auto shooting = catalogs ? catalogShootingOf(photos, 5'000) : shootingOf(photos, 5'000);
      const auto f = measure(*temp, std::move(shooting), rounds);
      fmt::print(
          "{:>6} photos {:<9} {:6.1f} MB | plain write {:7.1f} ms | review mark: call {:7.3f} ms, durable "
          "{:7.1f} ms ({:.2f}x) | commit {:7.1f} ms ({:.2f}x) | 4 phones {:7.1f} ms/photo ({:.2f}x) | open "
          "{:7.1f} ms (migrating), {:7.1f} ms | mirror {:7.2f} ms\n",
          photos, catalogs ? "catalogs" : "plain", f.megabytes, f.plainMs, f.markCallMs, f.markDurableMs,
          f.markDurableMs / f.markPlainMs, f.commitMs, f.commitMs / f.commitPlainMs, f.burstMs,
          f.burstMs / f.plainMs, f.openMs, f.reopenMs, f.mirrorMs);
    }
  }
  (void)FileSystem::removeTree(*temp);
  return 0;
}

}  // namespace
}  // namespace kelmora

// --large adds 50,000 photos; --photos=N measures that size alone; --catalogs or --plain one kind;
// --mirror-only times the legacy group mirror alone at each size; --open-only times opening a library
// of one shooting at each size beside decoding its file; --rounds=N counts N rounds of it (7 unless told),
// and --settle-heap gives each of its steps a heap given back by malloc_trim and keeps no reader or text
// buffers.
int main(int argc, char** argv) {
  kelmora::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--large") options.sizes.push_back(50'000);
    if (arg.starts_with("--photos=")) {
      options.sizes = {static_cast<unsigned>(std::stoul(std::string(arg.substr(9))))};
      options.openLibrary = false;
    }
    if (arg == "--catalogs") options.kinds = {true};
    if (arg == "--plain") options.kinds = {false};
    if (arg == "--mirror-only") options.mirrorOnly = true;
    if (arg == "--open-only") options.openOnly = true;
    if (arg.starts_with("--rounds=")) options.openRounds = std::max(1, std::stoi(std::string(arg.substr(9))));
    if (arg == "--settle-heap") options.settleHeap = true;
  }
  return kelmora::run(options);
}

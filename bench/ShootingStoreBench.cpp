// Opening a library of 50 shootings of 1,000 photos each, and persisting one review mark in a shooting
// of 10,000 photos (shooting.json and the coalesced access.json), beside a plain atomic write of the
// same shooting's bytes measured in the same run. Prints both times and the ratio to the plain write.
// A persist encodes the record once (file and access snapshot share the text) and reads the old file
// for the one-time crop backup only when it is not the file this process last wrote.
#include <fmt/format.h>

#include <chrono>
#include <filesystem>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

LiveShootingSession shootingOf(unsigned photos, double createdAt) {
  LiveShootingSession session;
  session.sessionID = UUID::random();
  session.name = "Bench";
  session.createdAt = Date::fromSecondsSince1970(createdAt);
  session.updatedAt = session.createdAt;
  session.attributesMigrationVersion = 1;
  session.storage = ShootingStorageRecord::library();
  for (unsigned i = 0; i < photos; ++i) {
    auto photo = fixture::photo(i, std::nullopt);
    photo.sessionID = session.sessionID;
    session.photos.push_back(photo);
  }
  return session;
}

int run() {
  auto temp = Paths::makeTemporaryDirectory("shooting-store-bench");
  if (!temp) return 1;
  const fs::path root = *temp / "Bench.kelmoralibrary";
  for (unsigned i = 0; i < 50; ++i) {
    auto session = shootingOf(1'000, 1'000 + i);
    (void)ShootingStorageEngine::writeShooting(session, root / "Shootings" / session.sessionID.string());
  }
  // The first open migrates every shooting (versions, favourites) and writes it; later opens only read.
  auto start = Clock::now();
  { LiveShootingStore store({root, std::nullopt, *temp / "Shooting Library"}); }
  const double migratingMs = millisecondsSince(start);
  start = Clock::now();
  double openMs = 0;
  {
    LiveShootingStore store({root, std::nullopt, *temp / "Shooting Library"});
    openMs = millisecondsSince(start);
  }
  fmt::print("open library of 50 shootings x 1,000 photos: {:.1f} ms (first open, migrating: {:.1f} ms)\n",
             openMs, migratingMs);

  LiveShootingStore store({root, std::nullopt, *temp / "Shooting Library"});
  auto big = shootingOf(10'000, 5'000);
  (void)store.save(big);
  constexpr int kRounds = 20;
  start = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    if (!big.reviews) big.reviews.emplace();
    (*big.reviews)[big.photos[static_cast<std::size_t>(i)].photoID].rating = (i % 5) + 1;
    if (!store.save(big)) return 1;
  }
  const double persistMs = millisecondsSince(start) / kRounds;
  store.flushAccessCache();

  auto text = *ShootingStorageEngine::encode(big);
  start = Clock::now();
  for (int i = 0; i < kRounds; ++i) (void)FileSystem::writeAtomically(*temp / "plain.json", text);
  const double plainMs = millisecondsSince(start) / kRounds;
  start = Clock::now();
  for (int i = 0; i < kRounds; ++i) (void)ShootingStorageEngine::encode(big);
  const double encodeMs = millisecondsSince(start) / kRounds;
  fmt::print(
      "persist one review mark in 10,000 photos: {:.1f} ms ({:.1f} MB); plain atomic write {:.1f} ms; "
      "ratio {:.2f}; one encode of the record {:.1f} ms\n",
      persistMs, static_cast<double>(text.size()) / 1e6, plainMs, persistMs / plainMs, encodeMs);
  (void)FileSystem::removeTree(*temp);
  return 0;
}

}  // namespace
}  // namespace kelmora

int main() {
  return kelmora::run();
}

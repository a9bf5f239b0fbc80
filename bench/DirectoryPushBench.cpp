// The publication that follows every commit of a live photo: the library's shooting list for the window
// (the history), then the directory pushed to every phone (the library announcement and, per shooting,
// its state, active group, group catalog, attribute catalog and participants), each message encoded and
// framed as the receiver sends it, to one phone held in memory. For libraries of 10 / 100 / 1,000
// shootings of 200 photos each (one live), prints per size the milliseconds of one publication after one
// commit, split into the history and the push, so the growth with the number of shootings shows; in the
// same run, the same publication the earlier way as the reference: the list from the listing that reads
// every shooting.json, and every message built and encoded again.
#include <fmt/format.h>
#include <cstdio>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Mac/LiveShooting/LiveShootingCommit.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/LiveShootingEncodingPhonePush.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingLibraryListing.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Link/FrameCodec.hpp"
#include "Shared/Overview/ShootingHistoryCatalog.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr unsigned kPhotosPerShooting = 200;

// Two groups, one attribute with three values, a participant: every directory message has content.
LiveShootingSession shootingOf(unsigned index, bool live) {
  auto session = fixture::plainShooting(kPhotosPerShooting);
  session.name = fmt::format("Shooting {:04d}", index);
  session.createdAt = Date::fromSecondsSince1970(1'000 + index);
  session.updatedAt = session.createdAt;
  session.state = live ? LiveShootingLifecycle::active : LiveShootingLifecycle::ended;
  session.groups = {{UUID::random(), "Ceremony", session.createdAt, 0, {}},
                    {UUID::random(), "Party", session.createdAt, 1, {}}};
  session.activeGroupID = session.groups[0].groupID;
  LiveShootingAttribute table{UUID::random(), "Table", 0, session.createdAt, {}, std::nullopt};
  for (int v = 0; v < 3; ++v) table.values.push_back({UUID::random(), fmt::format("T{}", v), v, Date(), {}});
  session.attributes = std::vector<LiveShootingAttribute>{table};
  session.participants = {
      {"phone-a", std::nullopt, "Phone A",
       live ? LiveShootingConnectionState::connected : LiveShootingConnectionState::disconnected,
       session.createdAt, session.createdAt}};
  return session;
}

// The phone: every message is encoded and framed as the receiver does it; the bytes are counted.
struct MemoryPhone {
  std::uint64_t frames = 0;
  std::uint64_t bytes = 0;

  MemoryPhone() = default;
  MemoryPhone(const MemoryPhone&) = delete;
  MemoryPhone& operator=(const MemoryPhone&) = delete;

  void take(MessageType type, const std::string& json) {
    auto frame =
        FrameCodec::encode(type, std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
    if (!frame) return;
    ++frames;
    bytes += frame->size();
  }
  void wire(LiveShootingCoordinator& coordinator, bool encoded) {
    LiveShootingCoordinator::Pushes pushes{.phones = push_};
    if (encoded) pushes.encodedPhones = push_;
    coordinator.attach(std::move(pushes));
  }

 private:
  // The coordinator holds its pushes weakly: the phone keeps the one it installs.
  struct Push final : LiveShootingEncodingPhonePush {
    explicit Push(MemoryPhone& phone) : phone(phone) {}
    void sendEncoded(MessageType type, const std::string& json, const std::optional<std::string>&) override {
      phone.take(type, json);
    }
    MemoryPhone& phone;
  };
  std::shared_ptr<Push> push_ = std::make_shared<Push>(*this);
};

struct Figures {
  double history = 0;
  double push = 0;
  double referenceHistory = 0;
  double referencePush = 0;
  std::uint64_t frames = 0;
  std::uint64_t referenceFrames = 0;
};

Figures measure(const fs::path& temp, unsigned shootings, int rounds) {
  const fs::path root = temp / fmt::format("Library {}.kelmoralibrary", shootings);
  UUID liveID;
  for (unsigned i = 0; i < shootings; ++i) {
    const bool live = i + 1 == shootings;
    auto session = shootingOf(i, live);
    if (live) liveID = session.sessionID;
    (void)ShootingStorageEngine::writeShooting(session, root / "Shootings" / session.sessionID.string());
  }
  LiveShootingStore store({root, std::nullopt, temp / fmt::format("Cache {}", shootings)});
  LiveShootingCoordinator coordinator(store);
  LiveShootingCommit commit(store, {});
  MemoryPhone phone;
  phone.wire(coordinator, true);
  LiveShootingCoordinator reference(store);
  MemoryPhone referencePhone;
  referencePhone.wire(reference, false);
  fs::create_directories(temp / "staging");

  auto commitOne = [&](int n) {
    LiveShootingPhotoHeaderPayload header;
    header.sessionID = liveID;
    header.filename = fmt::format("IMG_{:05d}.jpg", n);
    header.byteCount = 5;
    header.createdAt = Date::fromSecondsSince1970(5'000 + n);
    header.sourceDeviceID = "phone-a";
    header.sourceIdentity = fmt::format("IMG_{:05d}", n);
    const fs::path staged = temp / "staging" / UUID::random().string();
    (void)FileSystem::writeAtomically(staged, "bytes");
    const auto result = commit.commitIncoming(header, "phone-a", staged);
    if (result.reason != "committed") {
      fmt::print(stderr, "commit refused: {}\n", result.reason);
      std::exit(1);
    }
  };

  // The first publication copies and encodes everything once; the rounds are what each commit costs.
  std::size_t listed = store.listing().activeLibraryShootingSummaries().size();
  coordinator.publishDirectory(std::nullopt);
  reference.publishDirectory(std::nullopt);
  Figures figures;
  for (int n = 0; n < rounds; ++n) {
    commitOne(n);
    store.flushWrites();
    const std::uint64_t framesBefore = phone.frames;
    auto start = Clock::now();
    listed += store.listing().activeLibraryShootingSummaries().size();
    figures.history += millisecondsSince(start);
    start = Clock::now();
    coordinator.publishDirectory(std::nullopt);
    figures.push += millisecondsSince(start);
    figures.frames = phone.frames - framesBefore;

    const std::uint64_t referenceBefore = referencePhone.frames;
    start = Clock::now();
    listed +=
        ShootingHistoryCatalog::liveSummaries(store.listing().activeLibraryShootingListing().sessions).size();
    figures.referenceHistory += millisecondsSince(start);
    start = Clock::now();
    reference.publishDirectory(std::nullopt);
    figures.referencePush += millisecondsSince(start);
    figures.referenceFrames = referencePhone.frames - referenceBefore;
  }
  if (listed != (rounds + 1u) * shootings + rounds * shootings) {
    fmt::print(stderr, "the lists differ in length\n");
    std::exit(1);
  }
  figures.history /= rounds;
  figures.push /= rounds;
  figures.referenceHistory /= rounds;
  figures.referencePush /= rounds;
  return figures;
}

}  // namespace
}  // namespace kelmora

int main(int argc, char** argv) {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  using namespace kelmora;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const auto made = Paths::makeTemporaryDirectory("kelmora-directory-bench");
  if (!made) return 1;
  const fs::path temp = *made;
  fmt::print("one publication after one commit ({} photos per shooting, mean of {} rounds)\n",
             kPhotosPerShooting, rounds);
  for (unsigned shootings : {10u, 100u, 1'000u}) {
    const Figures f = measure(temp, shootings, rounds);
    fmt::print("{:5} shootings: history {:8.2f} ms, push {:8.2f} ms ({} frames), total {:8.2f} ms\n",
               shootings, f.history, f.push, f.frames, f.history + f.push);
    fmt::print(
        "      reference: history {:8.2f} ms, push {:8.2f} ms ({} frames), total {:8.2f} ms; ratio {:.3f}\n",
        f.referenceHistory, f.referencePush, f.referenceFrames, f.referenceHistory + f.referencePush,
        (f.history + f.push) / (f.referenceHistory + f.referencePush));
  }
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  return 0;
}

// Guards against a computer killed in the middle of live commits losing a photo the phones were told
// was committed, leaving a shooting.json that no longer decodes, taking a half-written or foreign file
// for a photo when the phones send again after the restart, or storing a resent photo a second time
// under "-2" beside the original its stopped commit had already installed.
//
// A few kills by default; KELMORA_KILL_LOOPS=<n> makes n of them (half from outside at any moment,
// half by the host itself between a commit's install and its shooting.json write).

#include <gtest/gtest.h>
#include <signal.h>

#include <fmt/format.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"
#include "tests/Support/Network/ChildProcess.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Process/KillLoops.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// One capture a phone sends, as often as it takes.
struct Capture {
  std::size_t phone = 0;
  std::string identity;
  std::string filename;
  Bytes still;
  std::optional<Bytes> video;
  std::string videoName;
  bool confirmed = false;  // the phone was told "committed" or "duplicate"
};

constexpr int kDefaultKills = 4;

std::vector<std::string> hostArguments(const fs::path& library, std::optional<int> dieAfterInstall) {
  std::vector<std::string> arguments{(test::buildDirectory() / "tests" / "live_receiver_host").string(),
                                     library.string(), (library / "staging").string()};
  if (dieAfterInstall) arguments.push_back(std::to_string(*dieAfterInstall));
  return arguments;
}

// The host program on the library, started anew for each run; phones that joined its live shooting.
// With `dieAfterInstall` n the host kills itself at the first photo commit's shooting.json write once the
// n-th original is installed.
class HostRun {
 public:
  HostRun(const fs::path& library, const fs::path& log, const UUID& shooting,
          std::optional<int> dieAfterInstall = std::nullopt)
      : host_(hostArguments(library, dieAfterInstall), log) {
    const auto line = host_.readLine(30s);
    EXPECT_TRUE(line && line->starts_with("port ")) << "host did not start; see " << log;
    if (!line || !line->starts_with("port ")) return;
    const auto port = static_cast<std::uint16_t>(std::stoi(line->substr(5)));
    for (const char* device : {"CRASH-A", "CRASH-B"}) {
      ScriptedPhone::Options options;
      options.deviceID = device;
      options.chunkSize = 700;
      auto phone = test::connectPairedPhone(port, options);
      EXPECT_TRUE(phone) << device;
      if (!phone || !phone->join(shooting)) return;
      phones_.push_back(phone);
    }
  }

  bool ready() const { return phones_.size() == 2; }
  ScriptedPhone& phone(std::size_t index) { return *phones_.at(index); }
  int kill() { return host_.stop(SIGKILL); }

 private:
  testing::InteractiveProcess host_;
  std::vector<std::shared_ptr<ScriptedPhone>> phones_;
};

TEST(LiveShootingEndToEndCrash, AKilledComputerKeepsEveryCommittedPhotoAndStoresNoResendTwice) {
  test::XdgSandbox sandbox;  // the host inherits it: its identity and trust survive the restarts
  test::TempDir library;
  const auto seed = test::makeShooting("Wedding", 3'000, LiveShootingLifecycle::active);
  test::placeShooting(library.path(), seed);
  const fs::path container = library.path() / "Shootings" / seed.sessionID.string();
  const fs::path log = sandbox.root() / "host.log";
  auto deviceOf = [](std::size_t phone) { return std::string(phone == 0 ? "CRASH-A" : "CRASH-B"); };

  std::map<std::string, Capture> captures;  // by identity
  std::size_t next = 0;
  auto newCaptures = [&](std::size_t phone, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, ++next) {
      Capture capture;
      capture.phone = phone;
      capture.identity = fmt::format("CAP-{:04}", next);
      const bool pair = next % 4 == 1;
      capture.filename = fmt::format("IMG_{:04}.{}", next, pair ? "HEIC" : "JPG");
      capture.still = test::seededBytes(6'000 + next * 13, static_cast<std::uint32_t>(next));
      if (pair) {
        capture.video = test::seededBytes(9'000, static_cast<std::uint32_t>(next + 10'000));
        capture.videoName = fmt::format("IMG_{:04}.MOV", next);
      }
      captures.emplace(capture.identity, std::move(capture));
    }
  };
  // Sends every capture of `phone` not yet confirmed, and a few confirmed ones again (in turn, so that
  // long runs stay short); how many answers to expect.
  std::size_t resendTurn = 0;
  auto sendOutstanding = [&](HostRun& run, std::size_t phone) {
    std::size_t answers = 0;
    std::size_t confirmedSeen = 0;
    std::size_t resent = 0;
    for (auto& [identity, capture] : captures) {
      if (capture.phone != phone) continue;
      if (capture.confirmed && (confirmedSeen++ % 7 != resendTurn % 7 || ++resent > 4)) continue;
      auto& sender = run.phone(phone);
      auto header = sender.makeLiveHeader(seed.sessionID, capture.filename, capture.still.size(), identity);
      const bool sent =
          capture.video ? sender.sendLivePhotoPair(header, capture.still, capture.videoName, *capture.video)
                        : sender.sendLivePhoto(header, capture.still);
      if (!sent) break;
      answers += capture.video ? 2 : 1;
    }
    ++resendTurn;
    return answers;
  };
  auto note = [&](const LiveShootingPhotoResultPayload& result) {
    auto it = captures.find(result.sourceIdentity);
    ASSERT_NE(it, captures.end()) << result.sourceIdentity;
    if (result.result == LiveShootingPhotoAck::received || result.result == LiveShootingPhotoAck::duplicate)
      it->second.confirmed = true;
  };
  // Files in Originals that no record names, as the store counts them with the host gone.
  auto unnamedOriginals = [&] {
    LiveShootingStore store(LiveShootingStore::Locations{library.path(), std::nullopt});
    return store.intake().unnamedOriginalCount(seed.sessionID);
  };
  // What is on disk with the host gone: a decodable shooting.json holding every confirmed capture, and
  // every photo it holds made of exactly the bytes that were sent, under its own committed name (never
  // a "-2" beside a file an earlier, stopped commit left).
  auto checkDisk = [&](const std::string& when) {
    const auto disk = test::readShootingFile(container / "shooting.json");
    ASSERT_TRUE(disk) << when << ": shooting.json does not decode";
    for (const auto& [identity, capture] : captures) {
      if (!capture.confirmed) continue;
      EXPECT_TRUE(
          disk->photo(LiveShootingPhotoIdentity::photoID(seed.sessionID, deviceOf(capture.phone), identity)))
          << when << ": confirmed " << identity << " lost";
    }
    for (const auto& photo : disk->photos) {
      ASSERT_TRUE(photo.receiptIdentity) << photo.photoID;
      const auto it = captures.find(*photo.receiptIdentity);
      ASSERT_NE(it, captures.end()) << photo.photoID;
      EXPECT_EQ(photo.committedName, ShootingIntake::committedFilename(photo.photoID, it->second.filename,
                                                                       ShootingResourceRole::primary))
          << when << ": stored again beside its first file";
      EXPECT_EQ(test::fileBytes(container / "Originals" / photo.committedName), it->second.still)
          << when << ": " << photo.photoID;
      if (it->second.video) {
        ASSERT_TRUE(photo.pairedCommittedName) << when << ": " << photo.photoID;
        EXPECT_EQ(*photo.pairedCommittedName,
                  ShootingIntake::committedFilename(photo.photoID, it->second.videoName,
                                                    ShootingResourceRole::pairedVideo))
            << when << ": video stored again beside its first file";
        EXPECT_EQ(test::fileBytes(container / "Originals" / *photo.pairedCommittedName), *it->second.video)
            << when << ": " << photo.photoID;
      }
    }
  };

  const int loops = testing::killLoops(kDefaultKills);
  for (int loop = 0; loop < loops; ++loop) {
    newCaptures(0, 10);
    newCaptures(1, 10);
    // Odd runs: the host dies at a photo commit, between its install and its record. Even runs: it is
    // killed from outside after some answers, while both phones still have photos on the way.
    const bool atCommit = loop % 2 == 1;
    const std::string when =
        fmt::format("kill {} ({})", loop, atCommit ? "at a commit's shooting.json write" : "from outside");
    HostRun run(library.path(), log, seed.sessionID,
                atCommit ? std::optional<int>(1 + (loop / 2) % 6) : std::nullopt);
    ASSERT_TRUE(run.ready()) << when;
    sendOutstanding(run, 0);
    sendOutstanding(run, 1);
    if (!atCommit) {
      const std::size_t killAfter = 2 + static_cast<std::size_t>(loop * 5) % 9;
      for (std::size_t seen = 0; seen < killAfter; ++seen) {
        auto result = run.phone(0).waitForPhotoResult();
        ASSERT_TRUE(result) << when << ": answer " << seen;
        note(*result);
      }
    }
    for (std::size_t p = 0; p < 2 && atCommit; ++p) {
      ASSERT_TRUE(run.phone(p).waitUntilClosed(60s)) << when << ": the host did not die";
    }
    EXPECT_EQ(run.kill(), 128 + SIGKILL) << when;
    for (std::size_t p = 0; p < 2; ++p) {
      ASSERT_TRUE(run.phone(p).waitUntilClosed());
      while (auto result = run.phone(p).waitForPhotoResult(1ms)) note(*result);
    }
    checkDisk(when);
    if (HasFatalFailure()) return;
    // The stopped commit left its original behind, unnamed and kept, for the resend to take up.
    if (atCommit) {
      EXPECT_GE(unnamedOriginals().value_or(0), 1u) << when;
    }
  }

  // A last run takes every photo still outstanding; resends of committed ones are duplicates, resends
  // of photos whose commit was stopped adopt the file it left.
  HostRun run(library.path(), log, seed.sessionID);
  ASSERT_TRUE(run.ready());
  for (std::size_t p = 0; p < 2; ++p) {
    const auto answers = sendOutstanding(run, p);
    for (std::size_t a = 0; a < answers; ++a) {
      auto result = run.phone(p).waitForPhotoResult();
      ASSERT_TRUE(result);
      EXPECT_NE(result->result, LiveShootingPhotoAck::failed)
          << result->sourceIdentity << " " << result->reason;
      note(*result);
    }
  }
  run.kill();
  checkDisk("after the last run");
  for (const auto& [identity, capture] : captures) EXPECT_TRUE(capture.confirmed) << identity;
  const auto disk = test::readShootingFile(container / "shooting.json");
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->photos.size(), captures.size());
  EXPECT_EQ(unnamedOriginals(), 0u);
}

}  // namespace
}  // namespace kelmora

// Guards against a computer killed in the middle of live commits losing a photo the phones were told
// was committed, leaving a shooting.json that no longer decodes, or taking a half-written or foreign
// file for a photo when the phones send again after the restart.

#include <gtest/gtest.h>
#include <signal.h>

#include <fmt/format.h>

#include <map>
#include <optional>
#include <string>

#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"
#include "tests/Support/Network/ChildProcess.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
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

// The host program on the library, started anew for each run; phones that joined its live shooting.
class HostRun {
 public:
  HostRun(const fs::path& library, const fs::path& log, const UUID& shooting)
      : host_({(test::buildDirectory() / "tests" / "live_receiver_host").string(), library.string(),
               (library / "staging").string()},
              log) {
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

TEST(LiveShootingEndToEndCrash, AKilledComputerKeepsEveryCommittedPhotoAndTakesNoHalfFile) {
  test::XdgSandbox sandbox;  // the host inherits it: its identity and trust survive the restarts
  test::TempDir library;
  const auto seed = test::makeShooting("Wedding", 3'000, LiveShootingLifecycle::active);
  test::placeShooting(library.path(), seed);
  const fs::path container = library.path() / "Shootings" / seed.sessionID.string();
  const fs::path log = sandbox.root() / "host.log";

  std::map<std::string, Capture> captures;  // by identity
  std::size_t next = 0;
  auto newCaptures = [&](std::size_t phone, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, ++next) {
      Capture capture;
      capture.phone = phone;
      capture.identity = fmt::format("CAP-{:03}", next);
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
  // Sends every capture of `phone` not yet confirmed, and some confirmed ones again; how many answers
  // to expect.
  auto sendOutstanding = [&](HostRun& run, std::size_t phone) {
    std::size_t answers = 0;
    std::size_t resent = 0;
    for (auto& [identity, capture] : captures) {
      if (capture.phone != phone || (capture.confirmed && resent++ % 5 != 0)) continue;
      auto& sender = run.phone(phone);
      auto header = sender.makeLiveHeader(seed.sessionID, capture.filename, capture.still.size(), identity);
      const bool sent =
          capture.video ? sender.sendLivePhotoPair(header, capture.still, capture.videoName, *capture.video)
                        : sender.sendLivePhoto(header, capture.still);
      if (!sent) break;
      answers += capture.video ? 2 : 1;
    }
    return answers;
  };
  auto note = [&](const LiveShootingPhotoResultPayload& result) {
    auto it = captures.find(result.sourceIdentity);
    ASSERT_NE(it, captures.end()) << result.sourceIdentity;
    if (result.result == LiveShootingPhotoAck::received || result.result == LiveShootingPhotoAck::duplicate)
      it->second.confirmed = true;
  };
  // What is on disk with the host gone: a decodable shooting.json holding every confirmed capture, and
  // every photo it holds made of exactly the bytes that were sent.
  auto checkDisk = [&](const std::string& when) {
    const auto disk = test::readShootingFile(container / "shooting.json");
    ASSERT_TRUE(disk) << when << ": shooting.json does not decode";
    for (const auto& [identity, capture] : captures) {
      if (!capture.confirmed) continue;
      const std::string device = capture.phone == 0 ? "CRASH-A" : "CRASH-B";
      EXPECT_TRUE(disk->photo(LiveShootingPhotoIdentity::photoID(seed.sessionID, device, identity)))
          << when << ": confirmed " << identity << " lost";
    }
    for (const auto& photo : disk->photos) {
      ASSERT_TRUE(photo.receiptIdentity) << photo.photoID;
      const auto it = captures.find(*photo.receiptIdentity);
      ASSERT_NE(it, captures.end()) << photo.photoID;
      EXPECT_EQ(test::fileBytes(container / "Originals" / photo.committedName), it->second.still)
          << when << ": " << photo.photoID;
      if (it->second.video) {
        ASSERT_TRUE(photo.pairedCommittedName) << when << ": " << photo.photoID;
        EXPECT_EQ(test::fileBytes(container / "Originals" / *photo.pairedCommittedName), *it->second.video)
            << when << ": " << photo.photoID;
      }
    }
  };

  // Killed after a few, more and many answers, while both phones still have photos on the way.
  for (std::size_t killAfter : {3u, 11u, 24u}) {
    newCaptures(0, 14);
    newCaptures(1, 14);
    HostRun run(library.path(), log, seed.sessionID);
    ASSERT_TRUE(run.ready());
    sendOutstanding(run, 0);
    sendOutstanding(run, 1);
    for (std::size_t seen = 0; seen < killAfter; ++seen) {
      auto result = run.phone(0).waitForPhotoResult();
      ASSERT_TRUE(result) << "answer " << seen;
      note(*result);
    }
    EXPECT_EQ(run.kill(), 128 + SIGKILL);
    for (std::size_t p = 0; p < 2; ++p) {
      ASSERT_TRUE(run.phone(p).waitUntilClosed());
      while (auto result = run.phone(p).waitForPhotoResult(1ms)) note(*result);
    }
    checkDisk(fmt::format("killed after {} answers", killAfter));
    if (HasFatalFailure()) return;
  }

  // A last run takes every photo still outstanding; resends of committed ones are duplicates.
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
}

}  // namespace
}  // namespace kelmora

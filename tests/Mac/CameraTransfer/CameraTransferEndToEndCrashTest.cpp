// Guards against a computer killed in the middle of camera downloads losing a photo, storing one twice
// (a "-2" copy beside the file a stopped commit had already moved into place), fetching a received photo
// again after the restart, or not taking up its save-to-folder session again: a real host process runs
// the receiver with the camera service over a libgphoto2 folder camera, a phone starts the session over
// TLS, and the host is killed with SIGKILL, by turns from outside while downloads run and by itself
// between a download's move into the folder and its receipt, then started again over the same folders.

#include <gtest/gtest.h>
#include <signal.h>
#include <utime.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Shared/SaveToFolder/KelmoraPhotoIdentity.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"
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

constexpr const char* kPhone = "USB-PHONE";

struct Folders {
  test::TempDir root{"kelmora-camera-crash"};
  fs::path state = root / "state";
  fs::path card = root / "card";
  fs::path destination = root / "destination";
  Folders() {
    fs::create_directories(state);
    fs::create_directories(card / "DCIM");
    fs::create_directories(destination);
  }
};

// The host on those folders, started anew for each run, and the phone that runs the session. `mode` is
// what the host is told besides its folders (--kill-after-move or --hold-at, with its number).
class HostRun {
 public:
  HostRun(const Folders& folders, const fs::path& log, std::vector<std::string> mode = {})
      : host_(arguments(folders, std::move(mode)), log) {
    const auto line = host_.readLine(30s);
    EXPECT_TRUE(line && line->starts_with("port ")) << "host did not start; see " << log;
    if (!line || !line->starts_with("port ")) return;
    ScriptedPhone::Options options;
    options.deviceID = kPhone;
    phone_ = test::connectPairedPhone(static_cast<std::uint16_t>(std::stoi(line->substr(5))), options);
    EXPECT_TRUE(phone_) << "the phone did not pair";
  }

  bool ready() const { return phone_ != nullptr; }
  ScriptedPhone& phone() { return *phone_; }
  // The next photo the host names as received ("held" ones at its start, then receipts); none once it
  // died or after `timeout`.
  std::optional<std::string> nextReceived(std::chrono::milliseconds timeout = 60s) {
    while (auto line = host_.readLine(timeout)) {
      if (auto name = receivedIn(*line)) return name;
    }
    return std::nullopt;
  }
  // Starts the host's count of moves towards its own kill; what it names as received meanwhile goes
  // into `received`.
  bool arm(std::set<std::string>& received) {
    if (!host_.signal(SIGUSR1)) return false;
    while (auto line = host_.readLine(30s)) {
      if (*line == "armed") return true;
      if (auto name = receivedIn(*line)) received.insert(*name);
    }
    return false;
  }
  int kill() { return host_.stop(SIGKILL); }
  int stop() { return host_.stop(SIGTERM); }

 private:
  // The photo a line of the host's output names as received, if it names one.
  static std::optional<std::string> receivedIn(const std::string& line) {
    if (line.starts_with("held ")) return line.substr(5);
    if (line.starts_with("receipt ")) return line.substr(8);
    return std::nullopt;
  }
  static std::vector<std::string> arguments(const Folders& folders, std::vector<std::string> mode) {
    std::vector<std::string> argv{(test::buildDirectory() / "tests" / "camera_receiver_host").string(),
                                  folders.state.string(), folders.card.string(),
                                  folders.destination.string()};
    argv.insert(argv.end(), mode.begin(), mode.end());
    return argv;
  }

  testing::InteractiveProcess host_;
  std::shared_ptr<ScriptedPhone> phone_;
};

// Puts `count` new captures, dated after the session's start, on the card in one step (a folder renamed
// into DCIM), so that one look at the card finds all of them or none. Returns their names.
std::set<std::string> shoot(const Folders& folders, int round, int count, Date start,
                            std::map<std::string, Bytes>& shot) {
  std::set<std::string> names;
  const fs::path staging = folders.root / fmt::format("roll-{}", round);
  fs::create_directories(staging);
  for (int i = 0; i < count; ++i) {
    const int number = round * count + i;
    const std::string name = fmt::format("IMG_{:04}.JPG", number);
    const Bytes bytes = test::seededBytes(120'000 + static_cast<std::size_t>(number) * 977,
                                          static_cast<std::uint32_t>(number + 1));
    std::ofstream(staging / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const auto taken = static_cast<std::time_t>(start.addingSeconds(10 + number).secondsSince1970());
    utimbuf times{taken, taken};
    ::utime((staging / name).c_str(), &times);
    shot.emplace(name, bytes);
    names.insert(name);
  }
  fs::rename(staging, folders.card / "DCIM" / fmt::format("{}TEST", 100 + round));
  return names;
}

// The ids of the photos whose download began, and of those whose receipt was written, in the order the
// host's log names them.
struct LoggedStep {
  bool receipt = false;
  std::string identity;
};
std::vector<LoggedStep> loggedSteps(const fs::path& log) {
  std::vector<LoggedStep> steps;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    for (const auto& [marker, receipt] :
         {std::pair{"ICBG download begin id=", false}, std::pair{"SHOOT receipt persisted id=", true}}) {
      if (const auto at = line.find(marker); at != std::string::npos)
        steps.push_back({receipt, line.substr(at + std::string_view(marker).size())});
    }
  }
  return steps;
}

TEST(CameraTransferEndToEndCrash, AKilledHostResumesTheSessionAndStoresEachPhotoOnce) {
  test::XdgSandbox sandbox;  // the host inherits it: its identity and trust survive the restarts
  Folders folders;
  std::map<std::string, Bytes> shot;  // by file name
  std::set<std::string> received;     // as the hosts named them
  std::vector<fs::path> logs;
  auto logFor = [&](int run) { return logs.emplace_back(sandbox.root() / fmt::format("host-{}.log", run)); };
  auto ledgerRows = [&](const UUID& session) {
    ShootingTransferLedger ledger(ShootingTransferLedger::Options{
        folders.state / ShootingTransferLedger::fileName, [](const std::string&) { return false; }});
    return ledger.records(session);
  };

  const Date start = Date::now().wholeSeconds();
  ShootingSessionWire wire;
  wire.sessionID = UUID::random();
  wire.startedAt = start;
  wire.sourceDeviceID = kPhone;
  wire.sourceDisplayName = "Lea";
  wire.destinationMacID = "studio";
  wire.destinationID = UUID::random().string();
  // The photos the ledger held as received when each run began: the receipts written before it, which
  // a kill cannot take back as it can a log line not yet written.
  std::vector<std::set<std::string>> receivedAtStart;
  auto noteReceivedAtStart = [&] {
    auto& held = receivedAtStart.emplace_back();
    for (const auto& row : ledgerRows(wire.sessionID)) {
      if (row.status == ShootingPhotoTransferState::received) held.insert(row.sourcePhotoIdentity);
    }
  };

  constexpr int kPerRound = 8;
  constexpr int kRounds = 4;
  constexpr std::size_t kBeforeKill = 3;
  for (int round = 0; round < kRounds; ++round) {
    // Odd rounds: the host dies after a download's move, before its receipt. Even rounds: it is killed
    // from outside once a few of the round's photos came, while it holds the rest of the round's moves
    // into the folder: the kill must meet photos still to store, or the next start rightly retires a
    // session that has nothing left to do, however fast the host ran until the kill.
    const bool inTheGap = round % 2 == 1;
    const std::string when = fmt::format("kill {} ({})", round, inTheGap ? "in the gap" : "from outside");
    noteReceivedAtStart();
    HostRun run(folders, logFor(round),
                inTheGap ? std::vector<std::string>{"--kill-after-move", std::to_string(2 + round / 2)}
                         : std::vector<std::string>{"--hold-at", std::to_string(shot.size() + kBeforeKill)});
    ASSERT_TRUE(run.ready()) << when;
    if (round == 0) {
      ASSERT_TRUE(run.phone().startSession(wire));
      auto started =
          run.phone().waitForRecord<ShootingSessionSyncPayload>(MessageType::shootingSessionStarted);
      ASSERT_TRUE(started && started->session) << when;
    } else {
      // The restarted host took the session up again by itself: the phone's sync finds it running.
      ASSERT_TRUE(run.phone().requestSessionSync({wire.sessionID, kPhone}));
      auto sync = run.phone().waitForRecord<ShootingSessionSyncPayload>(MessageType::shootingSessionSync);
      ASSERT_TRUE(sync && sync->session) << when;
      EXPECT_EQ(sync->session->sessionID, wire.sessionID) << when;
      EXPECT_EQ(sync->session->state, ShootingSessionState::active) << when;
    }
    if (inTheGap) {
      ASSERT_TRUE(run.arm(received)) << when;
    }
    const std::set<std::string> roll = shoot(folders, round, kPerRound, start, shot);
    if (inTheGap) {
      while (auto name = run.nextReceived()) received.insert(*name);
      EXPECT_EQ(run.kill(), 128 + SIGKILL) << when << ": the host did not die";
      // The stopped commit left its photo in the folder without a receipt.
      std::size_t claimed = 0;
      for (const auto& row : ledgerRows(wire.sessionID))
        claimed += row.status == ShootingPhotoTransferState::transferring ? 1 : 0;
      EXPECT_EQ(claimed, 1u) << when;
    } else {
      auto ofTheRoll = [&] {
        return std::ranges::count_if(roll, [&](const std::string& name) { return received.contains(name); });
      };
      while (ofTheRoll() < static_cast<std::ptrdiff_t>(kBeforeKill)) {
        auto name = run.nextReceived();
        ASSERT_TRUE(name) << when << ": " << ofTheRoll() << " of the round received";
        received.insert(*name);
      }
      EXPECT_EQ(run.kill(), 128 + SIGKILL) << when;
    }
  }

  // A last run takes every photo still outstanding.
  noteReceivedAtStart();
  HostRun run(folders, logFor(kRounds));
  ASSERT_TRUE(run.ready());
  received.clear();
  while (received.size() < shot.size()) {
    auto name = run.nextReceived();
    ASSERT_TRUE(name) << received.size() << " of " << shot.size() << " received";
    received.insert(*name);
  }
  EXPECT_EQ(run.stop(), 0) << [&] {
    std::ifstream in(logs.back());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();

  // Each photo in the folder once, under its own name and byte-equal; nothing else there.
  std::set<std::string> inFolder;
  for (const auto& entry : fs::directory_iterator(folders.destination)) {
    const std::string name = entry.path().filename().string();
    inFolder.insert(name);
    const auto it = shot.find(name);
    ASSERT_NE(it, shot.end()) << "unexpected file " << name;
    EXPECT_EQ(test::fileBytes(entry.path()), it->second) << name;
  }
  EXPECT_EQ(inFolder.size(), shot.size());

  // The ledger holds each photo once, received over USB.
  std::map<std::string, int> rows;
  for (const auto& row : ledgerRows(wire.sessionID)) {
    EXPECT_EQ(row.status, ShootingPhotoTransferState::received) << row.sourcePhotoIdentity;
    EXPECT_EQ(row.transport, ShootingTransport::imageCaptureUSB) << row.sourcePhotoIdentity;
    ++rows[row.sourceFilename.value_or("")];
  }
  EXPECT_EQ(rows.size(), shot.size());
  for (const auto& [name, count] : rows) EXPECT_EQ(count, 1) << name;

  // No run fetched a photo whose receipt was already written: in the ledger when the run began, or
  // earlier in the run by its own log (a receipt's line lost to the kill is the run's last line). Every
  // photo was fetched by some run, so the check covers them all.
  std::set<std::string> fetched;
  for (std::size_t run = 0; run < logs.size(); ++run) {
    std::set<std::string> persisted = receivedAtStart[run];
    for (const auto& step : loggedSteps(logs[run])) {
      if (step.receipt) {
        persisted.insert(step.identity);
      } else {
        EXPECT_FALSE(persisted.contains(step.identity))
            << "run " << run << " fetched " << step.identity << " again after its receipt";
        fetched.insert(step.identity);
      }
    }
  }
  EXPECT_EQ(fetched.size(), shot.size());
}

}  // namespace
}  // namespace kelmora

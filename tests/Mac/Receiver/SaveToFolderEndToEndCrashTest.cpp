// Guards against a computer killed while phones send it files to save in a folder leaving a truncated
// file under a name the user sees, losing a file the phone was told was saved (its bytes, or its record
// in the received history), or storing a file a second time when the phone sends again what it never
// heard about.
//
// A few kills by default; KELMORA_KILL_LOOPS=<n> makes n of them, each at one of the points of a send in
// the table below: from outside while files are on the way, as a file is about to take its name, just
// after it took it (before its answer), as its history record is synced, and as the defaults are written.

#include <gtest/gtest.h>
#include <signal.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Mac/Receiver/IncomingPartialFiles.hpp"
#include "Mac/Receiver/ReceivedTransferHistoryStore.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Shared/Crypto/Sha256.hpp"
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

constexpr int kDefaultKills = 5;
constexpr std::size_t kNewFilesPerRun = 6;
// Each phone sends fewer files than its history keeps (100), so every acknowledged file must be there.
constexpr std::size_t kFilesPerPhone = 42;

// Where a run dies. From outside: after `answers` answers, with files still on the way. Inside: at the
// n-th call of the host's own `operation` on a path holding `pathPart` (the host kills itself there).
struct KillPoint {
  const char* label;
  std::optional<std::size_t> answers;
  const char* operation = nullptr;
  const char* pathPart = nullptr;
  int step = 1;  // n is 1 + (loop / table size) % 4, times this
};

const KillPoint kKillPoints[] = {
    {"from outside", 1},
    // Its bytes and its record are synced, it is not under its name yet.
    {"at a file's install", std::nullopt, "rename", "/Pictures/Kelmora/"},
    // Each file syncs its partial file, then (once under its name) its folder: the 2n-th sync comes just
    // after an install, before the answer.
    {"after a file's install", std::nullopt, "fsync", "/Pictures/Kelmora", 2},
    // The journal's own appends (its rewrites go through a temporary file of another name).
    {"at the history journal's sync", std::nullopt, "fsync", "/received-history.journal"},
    {"from outside, later", 3},
    // The defaults' atomic write, between its temporary file and the rename (perhaps before a phone is
    // even connected: the listener's port is written at every start).
    {"at the defaults' write", std::nullopt, "rename", "/app.kelmora.json"},
};

struct Sent {
  std::size_t phone = 0;
  MediaHeaderPayload header;
  Bytes bytes;
  std::optional<std::string> savedPath;  // once acknowledged
};

// One file's header and bytes: sizes from tens of kilobytes to megabytes, every third one numbered in
// an event folder.
Sent makeFile(std::size_t phone, std::size_t number) {
  static constexpr std::size_t kSizes[] = {64 << 10, 700 << 10, (2 << 20) + 13, 5 << 20, 300 << 10, 1 << 20};
  Sent sent;
  sent.phone = phone;
  sent.header.assetID = fmt::format("ASSET-{}-{}", phone, number);
  sent.header.filename = fmt::format("IMG_{:04}.JPG", number);
  sent.header.kind = MediaKind::photo;
  sent.header.createdAt = Date::now().wholeSeconds();
  // Each phone's own bytes: the same number on two phones is two files, not a file stored twice.
  sent.bytes = test::seededBytes(kSizes[number % std::size(kSizes)] + number,
                                 static_cast<std::uint32_t>(phone * kFilesPerPhone + number + 1));
  sent.header.byteCount = sent.bytes.size();
  if (number % 3 == 2) {
    sent.header.subfolder = "Wedding";
    sent.header.namePrefix = "Wedding";
    sent.header.sequenceNumber = static_cast<std::uint32_t>(number);
  }
  return sent;
}

std::string deviceOf(std::size_t phone) {
  return fmt::format("KILL-PHONE-{}", phone);
}

// The host on the sandbox, started anew for each run.
class HostRun {
 public:
  HostRun(const fs::path& log, const std::vector<std::string>& killAt) : host_(arguments(killAt), log) {
    for (int i = 0; i < 2; ++i) {
      const auto line = host_.readLine(30s);
      if (line && line->starts_with("port ")) port_ = static_cast<std::uint16_t>(std::stoi(line->substr(5)));
      if (line && line->starts_with("folder ")) folder_ = line->substr(7);
    }
  }
  bool ready() const { return port_ != 0 && !folder_.empty(); }
  std::uint16_t port() const { return port_; }
  const fs::path& folder() const { return folder_; }
  int kill() { return host_.stop(SIGKILL); }
  int stop() { return host_.stop(SIGTERM); }

 private:
  static std::vector<std::string> arguments(const std::vector<std::string>& killAt) {
    std::vector<std::string> argv{(test::buildDirectory() / "tests" / "folder_receiver_host").string()};
    argv.insert(argv.end(), killAt.begin(), killAt.end());
    return argv;
  }
  testing::InteractiveProcess host_;
  std::uint16_t port_ = 0;
  fs::path folder_;
};

// What a user sees in the folder: every file not hidden, in folders not hidden.
std::vector<fs::path> visibleFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
       it.increment(error)) {
    if (it->path().filename().native().starts_with('.')) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files.push_back(it->path());
  }
  return files;
}

std::vector<fs::path> namesOfForm(const fs::path& folder, bool (*form)(std::string_view)) {
  std::vector<fs::path> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
       it.increment(error)) {
    if (form(it->path().filename().native())) found.push_back(it->path());
  }
  return found;
}

TEST(SaveToFolderEndToEndCrash, AKilledComputerKeepsEveryAnsweredFileWholeOnceAndInTheHistory) {
  test::XdgSandbox sandbox;  // the host inherits it: its identity, trust and folders survive the restarts
  std::vector<Sent> files;
  std::map<Sha256Digest, std::size_t> byContent;
  std::vector<std::string> tokens;  // by phone
  std::size_t currentPhone = 0;
  std::set<fs::path> truncated;       // files a user sees that are no file that was sent
  std::set<std::size_t> storedTwice;  // files found twice

  std::size_t killedInside = 0;
  fs::path folder;

  auto addFiles = [&] {
    std::size_t ofPhone = 0;
    for (const auto& f : files) ofPhone += f.phone == currentPhone ? 1 : 0;
    if (ofPhone + kNewFilesPerRun > kFilesPerPhone) {
      ++currentPhone;
      ofPhone = 0;
    }
    for (std::size_t i = 0; i < kNewFilesPerRun; ++i) {
      files.push_back(makeFile(currentPhone, ofPhone + i));
      byContent.emplace(Sha256::digest(files.back().bytes), files.size() - 1);
    }
  };
  auto outstandingOf = [&](std::size_t phone) {
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < files.size(); ++i)
      if (files[i].phone == phone && !files[i].savedPath) indices.push_back(i);
    return indices;
  };
  // A phone of `phone`'s device on the run, paired the first time and trusted by its token after.
  auto connect = [&](HostRun& run, std::size_t phone) -> std::shared_ptr<ScriptedPhone> {
    ScriptedPhone::Options options;
    options.deviceID = deviceOf(phone);
    options.deviceName = fmt::format("Phone {}", phone);
    if (phone < tokens.size()) options.pairingToken = tokens[phone];
    auto connected = ScriptedPhone::connect({"127.0.0.1", run.port()}, options);
    if (!connected->waitUntilReady()) return nullptr;
    if (phone < tokens.size()) {
      auto ack = connected->hello();
      return ack && !ack->requiresPairing ? connected : nullptr;
    }
    auto paired = connected->pair();
    if (!paired || !paired->success || !connected->pairingToken()) return nullptr;
    tokens.push_back(*connected->pairingToken());
    return connected;
  };
  auto note = [&](const ScriptedPhone::TransferAnswer& answer, const std::string& when) {
    ASSERT_TRUE(answer.ack) << when << ": refused " << (answer.nack ? answer.nack->reason : "");
    const auto it = std::find_if(files.begin(), files.end(),
                                 [&](const Sent& f) { return f.header.assetID == answer.ack->assetID; });
    ASSERT_NE(it, files.end()) << when << ": " << answer.ack->assetID;
    ASSERT_TRUE(answer.ack->savedPath) << when;
    if (it->savedPath) {
      EXPECT_EQ(*it->savedPath, *answer.ack->savedPath) << when << ": answered twice with two files";
    }
    it->savedPath = answer.ack->savedPath;
  };
  // With the host gone: no file a user sees is cut short or not one that was sent, none is there twice,
  // and every answered file is whole where its answer said.
  auto checkDisk = [&](const std::string& when) {
    std::map<std::size_t, std::size_t> copies;
    for (const auto& path : visibleFiles(folder)) {
      const auto found = byContent.find(Sha256::digest(test::fileBytes(path)));
      if (found == byContent.end()) {
        truncated.insert(path);
        ADD_FAILURE() << when << ": " << path << " is no file that was sent (" << fs::file_size(path)
                      << " bytes)";
        continue;
      }
      if (++copies[found->second] == 2) {
        storedTwice.insert(found->second);
        ADD_FAILURE() << when << ": " << files[found->second].header.filename << " stored twice";
      }
    }
    for (const auto& f : files) {
      if (f.savedPath) {
        EXPECT_EQ(test::fileBytes(*f.savedPath), f.bytes) << when << ": " << *f.savedPath;
      }
    }
  };

  const int loops = testing::killLoops(kDefaultKills);
  const fs::path log = sandbox.root() / "host.log";
  for (int loop = 0; loop < loops; ++loop) {
    addFiles();
    const KillPoint& point = kKillPoints[static_cast<std::size_t>(loop) % std::size(kKillPoints)];
    const int n = (1 + (loop / static_cast<int>(std::size(kKillPoints))) % 4) * point.step;
    const std::string when = fmt::format("kill {} ({}, {})", loop, point.label, point.answers.value_or(n));
    std::vector<std::string> killAt;
    if (point.operation) killAt = {point.operation, point.pathPart, std::to_string(n)};
    HostRun run(log, killAt);
    ASSERT_TRUE(run.ready() || point.operation) << when << ": see " << log;
    if (!run.ready()) {  // it died at its kill point before it listened
      ++killedInside;
      run.kill();
      checkDisk(when);
      continue;
    }
    folder = run.folder();

    std::map<std::size_t, std::shared_ptr<ScriptedPhone>> phones;
    std::size_t expected = 0;
    bool died = false;
    for (std::size_t phone = 0; phone <= currentPhone && !died; ++phone) {
      const auto outstanding = outstandingOf(phone);
      if (outstanding.empty()) continue;
      auto connected = connect(run, phone);
      // Only a host that killed itself at its point may fail to take a phone.
      died = !connected && point.operation;
      ASSERT_TRUE(connected || died) << when << ": phone " << phone;
      if (!connected) break;
      phones[phone] = connected;
      expected += outstanding.size();
    }
    // Each phone sends what it was not told was saved, in order, while this thread reads the answers.
    std::vector<std::thread> senders;
    for (auto& [phone, connected] : phones) {
      senders.emplace_back([&files, indices = outstandingOf(phone), connected = connected] {
        for (const auto i : indices) {
          if (!connected->sendFile(files[i].header, files[i].bytes)) return;
        }
      });
    }
    std::size_t answers = 0;
    while (answers < expected && !died) {
      if (point.answers && answers >= *point.answers) break;
      bool any = false;
      for (auto& [phone, connected] : phones) {
        if (auto answer = connected->waitForTransferAnswer(20ms)) {
          note(*answer, when);
          ++answers;
          any = true;
        }
      }
      if (!any)
        died = std::all_of(phones.begin(), phones.end(), [](const auto& p) { return p.second->isClosed(); });
      if (HasFatalFailure()) break;
    }
    if (point.operation && !died) {
      // Everything was answered before the kill point came: the defaults are written a moment after.
      died = std::all_of(phones.begin(), phones.end(),
                         [](const auto& p) { return p.second->waitUntilClosed(10s); });
    }
    killedInside += point.operation && died ? 1 : 0;
    EXPECT_EQ(run.kill(), 128 + SIGKILL) << when;
    for (auto& sender : senders) sender.join();
    for (auto& [phone, connected] : phones) {
      ASSERT_TRUE(connected->waitUntilClosed()) << when;
      while (auto answer = connected->waitForTransferAnswer(1ms)) note(*answer, when);
    }
    if (HasFatalFailure()) return;
    checkDisk(when);
  }

  // A last run takes every file still outstanding and ends as the application does when it quits.
  HostRun run(log, {});
  ASSERT_TRUE(run.ready());
  for (std::size_t phone = 0; phone <= currentPhone; ++phone) {
    const auto outstanding = outstandingOf(phone);
    if (outstanding.empty()) continue;
    auto connected = connect(run, phone);
    ASSERT_TRUE(connected);
    for (const auto i : outstanding) ASSERT_TRUE(connected->sendFile(files[i].header, files[i].bytes));
    for (std::size_t a = 0; a < outstanding.size(); ++a) {
      auto answer = connected->waitForTransferAnswer(60s);
      ASSERT_TRUE(answer) << "phone " << phone;
      note(*answer, "the last run");
    }
    connected->close();
  }
  EXPECT_EQ(run.stop(), 0);
  checkDisk("after the last run");
  // The history as the next start reads it: the record of a file whose answer left just before the quit
  // may be only in the journal (synced before the answer), which a start puts back.
  {
    HostRun next(log, {});
    ASSERT_TRUE(next.ready());
    EXPECT_EQ(next.stop(), 0);
  }
  for (const auto& f : files) EXPECT_TRUE(f.savedPath) << f.header.assetID;

  // Every answered file is in the received history on disk, once.
  const auto history =
      ReceivedTransferHistoryStore(std::make_shared<Defaults>("app.kelmora",
                                                              Paths::configDirectory() / "app.kelmora.json",
                                                              Defaults::Options{std::nullopt}))
          .load();
  std::size_t missing = 0;
  for (const auto& f : files) {
    const auto device = history.find(deviceOf(f.phone));
    const auto listed = device == history.end()
                            ? 0
                            : std::count_if(device->second.begin(), device->second.end(),
                                            [&](const auto& r) { return r.finalPath == f.savedPath; });
    if (listed != 1) {
      ++missing;
      ADD_FAILURE() << f.header.assetID << " is " << listed << " times in the history";
    }
  }
  // Nothing a killed run was writing stays behind.
  EXPECT_EQ(namesOfForm(folder, IncomingPartialFiles::isPartialName), std::vector<fs::path>{});
  auto temporary = [](std::string_view name) { return FileSystem::isTemporaryName(name); };
  EXPECT_EQ(namesOfForm(Paths::configDirectory(), temporary), std::vector<fs::path>{});
  EXPECT_EQ(namesOfForm(Paths::dataDirectory(), temporary), std::vector<fs::path>{});

  std::cout << fmt::format(
      "kills: {} ({} at a point of the host's own), files sent and answered: {}, truncated under a visible "
      "name: {}, stored twice: {}, answered but not in the history: {}\n",
      loops, killedInside, files.size(), truncated.size(), storedTwice.size(), missing);
}

}  // namespace
}  // namespace kelmora

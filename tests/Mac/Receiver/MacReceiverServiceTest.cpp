// Guards the receiver end to end over real TLS on loopback: phones that pair without the code, guess it
// or inherit another phone's token; files from unpaired phones; an impostor's hello that ends a paired
// phone's transfer; files lost, duplicated, overwritten or changed in transit; save-to-folder messages
// acted on for another phone's session; a resend of a file never answered stored twice; a history that
// forgets what the last second before a kill brought; a live side handed an unpaired phone's requests or
// left untold of a pairing or a phone that went away.

#include "Mac/Receiver/MacReceiverService.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/ReceiverLocalize.hpp"
#include "Mac/Receiver/CameraTransferHooks.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Receiver/IncomingPartialFiles.hpp"
#include "Mac/Receiver/LiveShootingFrameSink.hpp"
#include "Mac/Receiver/PairedDeviceTrustStore.hpp"
#include "Mac/Receiver/ReceivedTransferHistoryStore.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Shared/Link/FolderBrowsePayloads.hpp"
#include "Shared/Link/HelloPayload.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"
#include "Shared/Pairing/KelmoraTLS.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"
#include "tests/Mac/Receiver/ReceiverTestPhone.hpp"
#include "tests/Support/Crypto/ScopedFailingRandom.hpp"
#include "tests/Support/Dispatch/TestGate.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/Log/LogCapture.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Receiver/AllowEveryPairing.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using test::ReceiverTestPhone;

// Until it is whole and synced a received file is written under its hidden partial name: faults meant
// for its writes and syncs name that.
std::string partial(std::string_view finalName) {
  return IncomingPartialFiles::partialName(finalName);
}

std::vector<std::uint8_t> bytesOf(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

std::vector<std::uint8_t> readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

MediaHeaderPayload headerFor(std::string assetID, std::string filename, std::uint64_t size,
                             MediaKind kind = MediaKind::photo) {
  MediaHeaderPayload header;
  header.assetID = std::move(assetID);
  header.filename = std::move(filename);
  header.kind = kind;
  header.createdAt = Date::now();
  header.byteCount = size;
  return header;
}

std::size_t countFiles(const std::filesystem::path& folder) {
  std::size_t count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (entry.is_regular_file()) ++count;
  }
  return count;
}

// Waits on this thread without running the main queue, so that what the receiver queues there waits too.
bool waitOffMain(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The inert camera hooks, remembering the camera-roll names phones asked the downloads to leave out.
class ExclusionRecordingCamera final : public CameraTransferHooks {
 public:
  void setCallbacks(Callbacks callbacks) override {
    {
      std::lock_guard guard(lock_);
      onChanged_ = callbacks.onChanged;
    }
    inner_->setCallbacks(std::move(callbacks));
  }
  // What the camera service does when what it shows changes.
  void announceChange() {
    std::function<void()> changed;
    {
      std::lock_guard guard(lock_);
      changed = onChanged_;
    }
    if (changed) changed();
  }
  std::optional<ShootingSessionWire> session() const override { return inner_->session(); }
  void begin(const ShootingSessionWire& wire, bool presentWorkspace) override {
    inner_->begin(wire, presentWorkspace);
  }
  ShootingCapabilityPayload capability() const override { return inner_->capability(); }
  ShootingSessionProgress currentProgress() const override { return inner_->currentProgress(); }
  ShootingSessionSyncPayload syncPayload(const UUID& sessionID) const override {
    return inner_->syncPayload(sessionID);
  }
  std::optional<std::string> sessionOwner(const UUID& sessionID) const override {
    return inner_->sessionOwner(sessionID);
  }
  void requestSessionEnd(const UUID& sessionID) override { inner_->requestSessionEnd(sessionID); }
  void logCatalogSnapshot(const std::string& reason) override { inner_->logCatalogSnapshot(reason); }
  void noteKelmoraCameraRollFile(const std::string& cameraRollFilename) override {
    std::lock_guard guard(lock_);
    excluded_.push_back(cameraRollFilename);
  }
  void recordDirectCommit(const std::string& fileName, std::int64_t size, const std::string& savedPath,
                          const std::optional<std::string>& captureID) override {
    inner_->recordDirectCommit(fileName, size, savedPath, captureID);
  }
  void noteMainConnection(bool connected, const std::string& reason) override {
    inner_->noteMainConnection(connected, reason);
  }
  bool sourceRelayConnected() const override { return inner_->sourceRelayConnected(); }

  std::vector<std::string> excluded() const {
    std::lock_guard guard(lock_);
    return excluded_;
  }

 private:
  std::shared_ptr<CameraTransferHooks> inner_ = CameraTransferHooks::makeInert();
  mutable std::mutex lock_;
  std::vector<std::string> excluded_;
  std::function<void()> onChanged_;
};

// A receiver in a sandboxed home, listening on 127.0.0.1, not advertised.
struct Receiver {
  test::XdgSandbox sandbox;
  std::shared_ptr<ExclusionRecordingCamera> camera = std::make_shared<ExclusionRecordingCamera>();
  std::shared_ptr<MacReceiverService> service;
  std::optional<test::AllowEveryPairing> allowance;

  // The user at the computer allows every pairing unless `userAllows` is false (the allowance's own
  // tests); `consentLifetime` is how long a shown code waits for it.
  explicit Receiver(std::unique_ptr<ConsoleSessionMonitor> console = nullptr, bool userAllows = true,
                    std::chrono::milliseconds consentLifetime = std::chrono::minutes(2),
                    std::weak_ptr<LiveShootingFrameSink> liveShooting = {}) {
    MacReceiverService::Options options;
    options.liveShooting = std::move(liveShooting);
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    options.consoleMonitor = console ? std::move(console) : ConsoleSessionMonitor::makeAlwaysActive();
    options.cameraTransfer = camera;
    options.pairingConsentLifetime = consentLifetime;
    service = MacReceiverService::make(std::move(options));
    if (userAllows) allowance.emplace(*service);
    service->start();
    EXPECT_TRUE(MainQueue::runUntil([&] { return *service->isListening; }, 10s));
  }
  ~Receiver() {
    service->stop();
    MainQueue::runUntilIdle();
  }

  std::uint16_t port() const { return service->advertisedServicePort().value_or(0); }
  std::filesystem::path folder() const { return *service->effectiveSaveDirectory; }

  // A phone connected and paired; its token.
  std::optional<std::string> pairPhone(ReceiverTestPhone& phone) {
    if (!phone.connect(port())) return std::nullopt;
    return phone.pair();
  }
  // A phone connected with its token and trusted.
  bool connectTrusted(ReceiverTestPhone& phone, const std::string& token) {
    if (!phone.connect(port())) return false;
    phone.hello(token);
    auto ack = phone.waitForRecord<HelloAckPayload>(MessageType::helloAck);
    return ack && !ack->requiresPairing;
  }
};

// Live shooting as the receiver sees it: what it was told, in order, into a log that outlives it.
struct RecordingLiveSink final : LiveShootingFrameSink {
  struct Log {
    std::mutex lock;
    std::vector<std::string> events;
    void add(std::string event) {
      std::lock_guard guard(lock);
      events.push_back(std::move(event));
    }
    std::vector<std::string> snapshot() {
      std::lock_guard guard(lock);
      return events;
    }
  };
  explicit RecordingLiveSink(std::shared_ptr<Log> log) : log(std::move(log)) {}
  void liveShootingFrame(const std::shared_ptr<ClientSession>& session, MessageType type,
                         std::span<const std::uint8_t>) override {
    log->add(
        fmt::format("frame {} {}", static_cast<int>(type), session->authorized() ? "paired" : "unpaired"));
  }
  void peerAuthorized(const std::string& deviceID, const std::string& name) override {
    log->add("authorized " + deviceID + " " + name);
  }
  void peerDisconnected(const std::string& deviceID) override { log->add("disconnected " + deviceID); }
  void sessionRemoved(const std::shared_ptr<ClientSession>&) override { log->add("removed"); }
  std::shared_ptr<Log> log;
};

// The login session as a test drives it.
struct ScriptedConsole final : ConsoleSessionMonitor {
  explicit ScriptedConsole(Handler* out) : out(out) {}
  void start(Handler handler) override { *out = std::move(handler); }
  Handler* out;
};

// The camera service announces every small change; the window hears of them once per main-queue turn.
TEST(ReceiverCamera, TheCameraServicesChangesReachTheReceiverOncePerTurn) {
  Receiver receiver;
  MainQueue::runUntilIdle();
  int announced = 0;
  const auto counting = receiver.service->objectWillChange().subscribe([&] { ++announced; });
  std::thread elsewhere([&] {
    for (int i = 0; i < 3; ++i) receiver.camera->announceChange();
  });
  elsewhere.join();
  for (int i = 0; i < 2; ++i) receiver.camera->announceChange();
  EXPECT_EQ(announced, 0) << "announced before the main queue's turn";
  MainQueue::runUntilIdle();
  EXPECT_EQ(announced, 1);
  receiver.camera->announceChange();
  MainQueue::runUntilIdle();
  EXPECT_EQ(announced, 2);
}

TEST(ReceiverListener, AnInactiveLoginSessionStopsTheListenerUntilItIsActiveAgain) {
  ConsoleSessionMonitor::Handler console;
  Receiver receiver(std::make_unique<ScriptedConsole>(&console));
  ASSERT_TRUE(console);
  std::vector<bool> told;
  receiver.service->onConsoleSessionChanged = [&](bool active) { told.push_back(active); };
  ReceiverTestPhone phone("PHONE-N", "Nora");
  ASSERT_TRUE(phone.connect(receiver.port()));

  console(false);
  console(false);  // a second resign changes nothing
  EXPECT_FALSE(*receiver.service->isListening);
  EXPECT_TRUE(MainQueue::runUntil([&] { return !phone.isConnected(); }, 5s)) << "sessions are dropped";
  receiver.service->start();
  MainQueue::runUntilIdle();
  EXPECT_FALSE(*receiver.service->isListening) << "no start while someone else is in front";

  console(true);
  EXPECT_TRUE(MainQueue::runUntil([&] { return *receiver.service->isListening; }, 5s));
  EXPECT_EQ(told, (std::vector<bool>{false, true}));
}

TEST(ReceiverListener, StartingTheListenerLogsTheBuildEnvironmentFirst) {
  test::LogCapture capture;
  Receiver receiver;
  std::vector<std::string> environment;
  for (const auto& line : capture.lines()) {
    if (line.category == "Environment") environment.push_back(line.text);
  }
  ASSERT_EQ(environment.size(), 3u);
  EXPECT_EQ(environment.back(), "ENV mainBonjour=_kelmora._tcp");
}

TEST(ReceiverListener, ARestartDropsTheSessionsAndListensAgain) {
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-O", "Otto");
  ASSERT_TRUE(receiver.pairPhone(phone));
  receiver.service->start();
  EXPECT_TRUE(MainQueue::runUntil([&] { return !phone.isConnected(); }, 5s));
  ASSERT_TRUE(MainQueue::runUntil([&] { return *receiver.service->isListening; }, 5s));
  ReceiverTestPhone again("PHONE-O", "Otto");
  EXPECT_TRUE(again.connect(receiver.port()));
  EXPECT_TRUE(receiver.service->connectedPeers->empty() || receiver.service->connectedPeers->size() == 1);
}

// A phone given the address and port by hand (no discovery) must reach the computer after a restart;
// a port someone else took meanwhile must not keep the receiver from listening.
TEST(ReceiverListener, ARestartedReceiverListensOnThePortItHadUnlessItIsTaken) {
  test::XdgSandbox sandbox;
  auto listening = [] {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    options.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
    auto service = MacReceiverService::make(std::move(options));
    service->start();
    EXPECT_TRUE(MainQueue::runUntil([&] { return *service->isListening; }, 10s));
    return service;
  };
  auto first = listening();
  const auto port = first->advertisedServicePort();
  ASSERT_TRUE(port);
  first->stop();
  first.reset();
  MainQueue::runUntilIdle();

  auto second = listening();
  EXPECT_EQ(second->advertisedServicePort(), port);
  auto third = listening();  // while the second still holds the port
  ASSERT_TRUE(third->advertisedServicePort());
  EXPECT_NE(third->advertisedServicePort(), port);
  ReceiverTestPhone phone("PHONE-Q", "Quinn");
  EXPECT_TRUE(phone.connect(*third->advertisedServicePort()));
  third->stop();
  second->stop();
  MainQueue::runUntilIdle();
}

TEST(ReceiverPairing, UnpairForgetAndClearEndTrustOnlyWhereTheyMay) {
  Receiver receiver;
  ReceiverTestPhone anna("PHONE-P1", "Anna");
  ReceiverTestPhone bob("PHONE-P2", "Bob");
  ReceiverTestPhone cleo("PHONE-P3", "Cleo");
  ASSERT_TRUE(receiver.pairPhone(anna));
  ASSERT_TRUE(receiver.pairPhone(bob));
  ASSERT_TRUE(receiver.pairPhone(cleo));
  auto& trust = receiver.service->trustStore();

  anna.sendRecord(MessageType::unpair, UnpairPayload{"PHONE-P2"});  // another device: ignored
  anna.send(MessageType::ping, {});
  ASSERT_TRUE(anna.waitFor(MessageType::pong));
  EXPECT_TRUE(trust.isPaired("PHONE-P2"));
  anna.sendRecord(MessageType::unpair, UnpairPayload{"PHONE-P1"});
  EXPECT_TRUE(MainQueue::runUntil([&] { return !anna.isConnected(); }, 5s));
  EXPECT_FALSE(trust.isPaired("PHONE-P1"));
  EXPECT_EQ(trust.name("PHONE-P1"), "Anna") << "the name outlives an unpair";

  receiver.service->forgetDevice("PHONE-P2");
  EXPECT_TRUE(MainQueue::runUntil([&] { return !bob.isConnected(); }, 5s));
  EXPECT_FALSE(trust.isPaired("PHONE-P2"));
  EXPECT_FALSE(trust.name("PHONE-P2"));

  ReceiverTestPhone waiting("PHONE-P4", "Dora");
  ASSERT_TRUE(waiting.connect(receiver.port()));
  waiting.hello(std::nullopt);
  ASSERT_TRUE(waiting.waitFor(MessageType::helloAck));
  receiver.service->clearPairings();
  EXPECT_TRUE(MainQueue::runUntil([&] { return !cleo.isConnected(); }, 5s));
  EXPECT_TRUE(trust.pairedTokens().empty());
  waiting.send(MessageType::ping, {});
  EXPECT_TRUE(waiting.waitFor(MessageType::pong)) << "a phone still pairing is not paired, so it stays";
}

TEST(ReceiverPairing, RightCodePairsAndTheTokenIsTrustedAtTheNextHello) {
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-A", "Anna");
  ASSERT_TRUE(phone.connect(receiver.port()));
  phone.hello(std::nullopt);
  auto ack = phone.waitForRecord<HelloAckPayload>(MessageType::helloAck);
  ASSERT_TRUE(ack);
  EXPECT_TRUE(ack->requiresPairing);
  EXPECT_FALSE(ack->saveDirectoryPath) << "an untrusted phone learns nothing of the folders";
  // The computer shows the same code the phone derives from its side of the session.
  ASSERT_TRUE(MainQueue::runUntil([&] { return receiver.service->pairingSAS->has_value(); }, 5s));
  EXPECT_EQ(**receiver.service->pairingSAS, phone.pairingCode());

  phone.pairRequest(phone.pairingCode());
  auto result = phone.waitForRecord<PairResultPayload>(MessageType::pairResult);
  ASSERT_TRUE(result && result->success && result->pairingToken);
  EXPECT_TRUE(phone.waitFor(MessageType::saveDirectoryInfo));
  EXPECT_FALSE(receiver.service->pairingSAS->has_value());
  EXPECT_EQ(*receiver.service->pairedDeviceNames, std::vector<std::string>{"Anna"});
  ASSERT_EQ(receiver.service->connectedPeers->size(), 1u);
  EXPECT_TRUE(receiver.service->connectedPeers->front().isPaired);
  EXPECT_EQ(receiver.service->connectedPeers->front().deviceName, "Anna");
  EXPECT_EQ(*receiver.service->statusMessage, "Anna is connected");
  phone.disconnect();

  ReceiverTestPhone again("PHONE-A", "Anna");
  ASSERT_TRUE(receiver.connectTrusted(again, *result->pairingToken));
  ReceiverTestPhone wrongToken("PHONE-A", "Anna");
  ASSERT_TRUE(wrongToken.connect(receiver.port()));
  wrongToken.hello("not-the-token");
  auto refused = wrongToken.waitForRecord<HelloAckPayload>(MessageType::helloAck);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->requiresPairing);
}

// A token that could be guessed must never be handed out, nor may the program end: with the random
// source failing the phone hears that the computer cannot pair now, and it pairs once the source works.
TEST(ReceiverPairing, AFailingRandomSourceRefusesThePairingAndTheNextRequestPairs) {
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-R", "Rita");
  ASSERT_TRUE(phone.connect(receiver.port()));
  phone.hello(std::nullopt);
  ASSERT_TRUE(phone.waitFor(MessageType::helloAck));
  ASSERT_TRUE(MainQueue::runUntil([&] { return receiver.service->pairingSAS->has_value(); }, 5s));
  {
    test::ScopedFailingRandom broken;
    phone.pairRequest(phone.pairingCode());
    auto result = phone.waitForRecord<PairResultPayload>(MessageType::pairResult);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->success);
    EXPECT_FALSE(result->pairingToken);
    EXPECT_EQ(result->reason, "pairing_busy");
  }
  EXPECT_FALSE(receiver.service->trustStore().isPaired("PHONE-R"));
  phone.pairRequest(phone.pairingCode());
  auto result = phone.waitForRecord<PairResultPayload>(MessageType::pairResult);
  ASSERT_TRUE(result && result->success && result->pairingToken);
  EXPECT_TRUE(receiver.service->trustStore().matches("PHONE-R", *result->pairingToken));
}

TEST(ReceiverPairing, ANewerPairingRetiresTheOlderAndTheUserCanRejectIt) {
  Receiver receiver;
  ReceiverTestPhone first("PHONE-S1", "Sam");
  ReceiverTestPhone second("PHONE-S2", "Tia");
  ASSERT_TRUE(first.connect(receiver.port()));
  first.hello(std::nullopt);
  ASSERT_TRUE(first.waitFor(MessageType::helloAck));
  ASSERT_TRUE(second.connect(receiver.port()));
  second.hello(std::nullopt);
  auto ack = second.waitForRecord<HelloAckPayload>(MessageType::helloAck);
  ASSERT_TRUE(ack && ack->servicePort);
  EXPECT_EQ(*ack->servicePort, receiver.port());

  auto busy = first.waitForRecord<PairResultPayload>(MessageType::pairResult);
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->reason, "pairing_busy");
  EXPECT_TRUE(MainQueue::runUntil([&] { return !first.isConnected(); }, 5s));
  ASSERT_TRUE(MainQueue::runUntil([&] { return *receiver.service->pairingSAS == second.pairingCode(); }, 5s));
  EXPECT_EQ(*receiver.service->pairingPeerHint, "Tia");

  receiver.service->rejectPendingPairing();
  EXPECT_FALSE(receiver.service->pairingSAS->has_value());
  auto rejected = second.waitForRecord<PairResultPayload>(MessageType::pairResult);
  ASSERT_TRUE(rejected);
  EXPECT_EQ(rejected->reason, "pairing_rejected");
  EXPECT_TRUE(MainQueue::runUntil([&] { return !second.isConnected(); }, 5s));
}

TEST(ReceiverPairing, ThreeWrongCodesEndPairingOnThatConnection) {
  test::LogCapture capture;
  Receiver receiver;
  // The name shown is the phone's as every peer name is shown: it cannot reverse what follows it.
  ReceiverTestPhone phone("PHONE-B", "Bo\u202Eb");
  ASSERT_TRUE(phone.connect(receiver.port()));
  phone.hello(std::nullopt);
  ASSERT_TRUE(phone.waitFor(MessageType::helloAck));
  std::string wrong = phone.pairingCode();
  wrong[0] = wrong[0] == '9' ? '0' : static_cast<char>(wrong[0] + 1);
  for (int attempt = 0; attempt < 3; ++attempt) {
    phone.pairRequest(wrong);
    auto result = phone.waitForRecord<PairResultPayload>(MessageType::pairResult);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->reason, "code_mismatch");
    // The computer's user sees the refusal, and the log keeps it without the code typed.
    EXPECT_EQ(*receiver.service->statusMessage, "Wrong pairing code from Bo_b");
    EXPECT_EQ(*receiver.service->statusKind, ReceiverStatusKind::wrongCode);
  }
  int logged = 0;
  const std::string typedDigits = KelmoraTLS::normalizeSAS(wrong);
  for (const auto& line : capture.lines()) {
    if (line.text.starts_with("PAIR wrong code")) ++logged;
    EXPECT_EQ(line.text.find(typedDigits), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(wrong), std::string::npos) << line.text;
  }
  EXPECT_EQ(logged, 3);
  // Even the right code gets no further on this connection, and the code leaves the screen.
  phone.pairRequest(phone.pairingCode());
  auto result = phone.waitForRecord<PairResultPayload>(MessageType::pairResult);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->reason, "pairing_rejected");
  EXPECT_FALSE(receiver.service->pairingSAS->has_value());
  EXPECT_FALSE(receiver.service->trustStore().isPaired("PHONE-B"));
}

// A phone can work the code out from its own side of the connection, so a right code is not enough:
// the pairing completes only once the user at the computer allowed it, whichever of the two comes first.
TEST(ReceiverPairingConsent, ARightCodePairsOnlyOnceTheUserAllowsTheShownCode) {
  for (bool allowFirst : {false, true}) {
    SCOPED_TRACE(allowFirst ? "allowed before the code came" : "the code came first");
    Receiver receiver(nullptr, false);
    ReceiverTestPhone phone("PHONE-U", "Uma");
    ASSERT_TRUE(phone.connect(receiver.port()));
    phone.hello(std::nullopt);
    ASSERT_TRUE(phone.waitFor(MessageType::helloAck));
    ASSERT_TRUE(MainQueue::runUntil([&] { return receiver.service->pairingSAS->has_value(); }, 5s));
    const std::string shown = **receiver.service->pairingSAS;
    EXPECT_FALSE(receiver.service->allowPendingPairing("000 000")) << "a code that is not on screen";
    EXPECT_FALSE(*receiver.service->pairingAllowed);
    if (allowFirst) {
      ASSERT_TRUE(receiver.service->allowPendingPairing(shown));
      EXPECT_TRUE(*receiver.service->pairingAllowed);
    }
    phone.pairRequest(phone.pairingCode());
    if (!allowFirst) {
      EXPECT_FALSE(phone.waitFor(MessageType::pairResult, 2500ms)) << "no answer before the user allows";
      EXPECT_FALSE(receiver.service->trustStore().isPaired("PHONE-U"));
      EXPECT_EQ(receiver.service->pairingSAS->value_or(""), shown) << "the sheet keeps the code";
      ASSERT_TRUE(receiver.service->allowPendingPairing(shown));
    }
    auto result = phone.waitForRecord<PairResultPayload>(MessageType::pairResult);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->success) << result->reason.value_or("");
    EXPECT_TRUE(receiver.service->trustStore().isPaired("PHONE-U"));
    EXPECT_FALSE(receiver.service->pairingSAS->has_value());
    EXPECT_FALSE(*receiver.service->pairingAllowed);
  }
}

TEST(ReceiverPairingConsent, RefusingOrLettingTheCodeRunOutRejectsTheWaitingPhone) {
  for (bool runOut : {false, true}) {
    SCOPED_TRACE(runOut ? "the code's lifetime ends" : "the user refuses");
    Receiver receiver(nullptr, false, runOut ? 600ms : std::chrono::milliseconds(std::chrono::minutes(2)));
    ReceiverTestPhone phone("PHONE-V", "Vic");
    ASSERT_TRUE(phone.connect(receiver.port()));
    phone.hello(std::nullopt);
    ASSERT_TRUE(phone.waitFor(MessageType::helloAck));
    ASSERT_TRUE(MainQueue::runUntil([&] { return receiver.service->pairingSAS->has_value(); }, 5s));
    phone.pairRequest(phone.pairingCode());
    if (!runOut) {
      MainQueue::runUntil([] { return false; }, 300ms);  // the right code is there and waits
      receiver.service->rejectPendingPairing();
    }
    auto result = phone.waitForRecord<PairResultPayload>(MessageType::pairResult);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->success);
    EXPECT_EQ(result->reason, "pairing_rejected");
    EXPECT_FALSE(result->pairingToken);
    EXPECT_TRUE(MainQueue::runUntil([&] { return !phone.isConnected(); }, 5s));
    EXPECT_FALSE(receiver.service->trustStore().isPaired("PHONE-V"));
    EXPECT_FALSE(receiver.service->pairingSAS->has_value());
  }
}

struct CodeFormCase {
  const char* name;
  std::string (*typed)(const std::string& code);  // from the code "ddd ddd"
  bool accepted;
};

class ReceiverCodeForms : public ::testing::TestWithParam<CodeFormCase> {};

TEST_P(ReceiverCodeForms, TheSameSixDigitsAreTheSameCodeWhateverSeparatesThem) {
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-C", "Carl");
  ASSERT_TRUE(phone.connect(receiver.port()));
  phone.hello(std::nullopt);
  ASSERT_TRUE(phone.waitFor(MessageType::helloAck));
  phone.pairRequest(GetParam().typed(phone.pairingCode()));
  auto result = phone.waitForRecord<PairResultPayload>(MessageType::pairResult);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->success, GetParam().accepted) << result->reason.value_or("");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ReceiverCodeForms,
    ::testing::Values(
        CodeFormCase{"asShown", [](const std::string& c) { return c; }, true},
        CodeFormCase{"noBlank",
                     [](const std::string& c) { return fmt::format("{}{}", c.substr(0, 3), c.substr(4)); },
                     true},
        CodeFormCase{"hyphen",
                     [](const std::string& c) { return fmt::format("{}-{}", c.substr(0, 3), c.substr(4)); },
                     true},
        CodeFormCase{"fiveDigits",
                     [](const std::string& c) { return fmt::format("{}{}", c.substr(0, 3), c.substr(4, 2)); },
                     false},
        CodeFormCase{"sevenDigits", [](const std::string& c) { return fmt::format("{}1", c); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiverPairing, PairingAKnownDeviceAgainIssuesAFreshTokenAndRetiresTheOld) {
  Receiver receiver;
  ReceiverTestPhone first("PHONE-D", "Dana");
  const auto oldToken = receiver.pairPhone(first);
  ASSERT_TRUE(oldToken);
  first.disconnect();

  ReceiverTestPhone claimant("PHONE-D", "Dana");
  const auto newToken = receiver.pairPhone(claimant);
  ASSERT_TRUE(newToken);
  EXPECT_NE(*newToken, *oldToken);
  EXPECT_EQ(newToken->size(), 36u);
  claimant.disconnect();

  ReceiverTestPhone withOld("PHONE-D", "Dana");
  ASSERT_TRUE(withOld.connect(receiver.port()));
  withOld.hello(*oldToken);
  auto ack = withOld.waitForRecord<HelloAckPayload>(MessageType::helloAck);
  ASSERT_TRUE(ack);
  EXPECT_TRUE(ack->requiresPairing);
  ReceiverTestPhone withNew("PHONE-D", "Dana");
  EXPECT_TRUE(receiver.connectTrusted(withNew, *newToken));
}

TEST(ReceiverTransfer, AnUnpairedPhoneGetsARefusalAndNoFileAppears) {
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-E", "Eve");
  ASSERT_TRUE(phone.connect(receiver.port()));
  phone.hello(std::nullopt);
  ASSERT_TRUE(phone.waitFor(MessageType::helloAck));
  const auto bytes = bytesOf(5000, 1);
  phone.sendFile(headerFor("A1", "IMG_0001.JPG", bytes.size()), bytes);
  auto nack = phone.waitForRecord<TransferNackPayload>(MessageType::transferNack);
  ASSERT_TRUE(nack);
  EXPECT_EQ(nack->assetID, "");
  EXPECT_EQ(nack->reason, "This iPhone is not paired with this computer.")
      << "the catalog's text, not its key";
  EXPECT_FALSE(phone.received(MessageType::transferAck));
  EXPECT_EQ(countFiles(receiver.folder()), 0u);
}

TEST(ReceiverTransfer, AnUnauthenticatedHelloNamingAPairedPhoneLeavesItsTransferRunning) {
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-F", "Finn");
  ASSERT_TRUE(receiver.pairPhone(phone));
  const auto bytes = bytesOf(600000, 2);
  auto header = headerFor("F1", "IMG_0100.HEIC", bytes.size());
  phone.sendRecord(MessageType::mediaHeader, header);
  phone.send(MessageType::mediaChunk, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 300000));
  ASSERT_TRUE(phone.waitUntilSent());
  ASSERT_TRUE(MainQueue::runUntil(
      [&] { return receiver.service->inboundProgressByDevice->contains("PHONE-F"); }, 5s));

  ReceiverTestPhone impostor("PHONE-F", "Finn");
  ASSERT_TRUE(impostor.connect(receiver.port()));
  impostor.hello(std::nullopt);
  auto ack = impostor.waitForRecord<HelloAckPayload>(MessageType::helloAck);
  ASSERT_TRUE(ack);
  EXPECT_TRUE(ack->requiresPairing);

  phone.send(MessageType::mediaChunk, std::vector<std::uint8_t>(bytes.begin() + 300000, bytes.end()));
  phone.send(MessageType::mediaComplete, {});
  auto saved = phone.waitForRecord<TransferAckPayload>(MessageType::transferAck);
  ASSERT_TRUE(saved && saved->savedPath);
  EXPECT_EQ(readAll(*saved->savedPath), bytes);
  EXPECT_TRUE(phone.isConnected());
}

// A connection of the phone that closes makes the receiver ask the phone's other connections whether a
// file is still arriving; asking by waiting on their queues froze the window behind a slow disk write.
TEST(ReceiverTransfer, AClosingSecondConnectionNeverWaitsOnTheBusyQueueOfTheFirst) {
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-H", "Hana");
  ASSERT_TRUE(receiver.pairPhone(phone));
  const auto bytes = bytesOf(600000, 3);
  phone.sendRecord(MessageType::mediaHeader, headerFor("H1", "IMG_0200.HEIC", bytes.size()));
  phone.send(MessageType::mediaChunk, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 300000));
  ASSERT_TRUE(phone.waitUntilSent());
  ASSERT_TRUE(MainQueue::runUntil(
      [&] { return receiver.service->inboundProgressByDevice->contains("PHONE-H"); }, 5s));
  const auto sessions = receiver.service->sessionsSnapshot();
  ASSERT_EQ(sessions.size(), 1u);

  // The first connection's queue is held, as a slow write would hold it; a watchdog lets it go should
  // the main queue wait for it, so that the fault fails the test instead of hanging it.
  std::promise<void> release;
  auto held = release.get_future().share();
  sessions[0]->relay->queue().async([held] { held.wait(); });
  std::atomic<bool> watchdogFired{false};
  std::promise<void> done;
  auto finished = done.get_future();
  std::thread watchdog([&] {
    if (finished.wait_for(20s) == std::future_status::timeout) {
      watchdogFired = true;
      release.set_value();
    }
  });

  ReceiverTestPhone second("PHONE-H", "Hana");
  ASSERT_TRUE(second.connect(receiver.port()));
  second.hello(std::nullopt);
  ASSERT_TRUE(second.waitFor(MessageType::helloAck));
  ASSERT_TRUE(MainQueue::runUntil([&] { return receiver.service->sessionsSnapshot().size() == 2; }, 5s));
  second.disconnect();
  ASSERT_TRUE(MainQueue::runUntil([&] { return receiver.service->sessionsSnapshot().size() == 1; }, 10s));
  bool turned = false;
  DispatchQueue::main().async([&] { turned = true; });
  EXPECT_TRUE(MainQueue::runUntil([&] { return turned; }, 30s));
  EXPECT_FALSE(watchdogFired.load()) << "the main queue waited for the busy connection";
  done.set_value();
  watchdog.join();
  if (!watchdogFired) release.set_value();

  // Once the queue answers, the file still arriving keeps the phone's progress.
  MainQueue::runUntilIdle();
  EXPECT_TRUE(receiver.service->inboundProgressByDevice->contains("PHONE-H"));
  phone.send(MessageType::mediaChunk, std::vector<std::uint8_t>(bytes.begin() + 300000, bytes.end()));
  phone.send(MessageType::mediaComplete, {});
  EXPECT_TRUE(phone.waitForRecord<TransferAckPayload>(MessageType::transferAck));
}

TEST(ReceiverTransfer, TwoHundredMixedFilesEachLandOnceAndIntact) {
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-G", "Greta");
  ASSERT_TRUE(receiver.pairPhone(phone));
  struct Sent {
    std::string assetID;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Sent> sent;
  for (int i = 0; i < 200; ++i) {
    // Mostly small files, an empty one, a single byte, a few that span several chunks and one of the
    // largest size a phone sends in one piece.
    const std::size_t size = i == 0        ? 0
                             : i == 1      ? 1
                             : i == 198    ? 64 * 1024 * 1024
                             : i % 50 == 7 ? 3 * 1024 * 1024 + 17
                                           : 512 + (i * 997) % 40000;
    const MediaKind kind = i % 5 == 0   ? MediaKind::video
                           : i % 7 == 0 ? MediaKind::livePhoto
                                        : MediaKind::photo;
    auto header =
        headerFor(fmt::format("G{}", i),
                  fmt::format("IMG_{}.{}", i % 20, kind == MediaKind::video ? "MOV" : "HEIC"), size, kind);
    if (i % 3 == 0) {
      header.namePrefix = "Shoot";
      header.sequenceNumber = static_cast<std::uint32_t>(i);
    }
    sent.push_back({header.assetID, bytesOf(size, static_cast<std::uint32_t>(i))});
    phone.sendFile(header, sent.back().bytes);
  }
  std::set<std::string> paths;
  std::string lastPath;
  for (const auto& file : sent) {
    auto ack = phone.waitForRecord<TransferAckPayload>(MessageType::transferAck, 30s);
    ASSERT_TRUE(ack && ack->savedPath) << "ack for " << file.assetID;
    lastPath = *ack->savedPath;
    EXPECT_EQ(ack->assetID, file.assetID) << "acknowledged in order";
    EXPECT_TRUE(paths.insert(*ack->savedPath).second) << "one file per transfer";
    EXPECT_EQ(readAll(*ack->savedPath), file.bytes) << *ack->savedPath;
  }
  EXPECT_FALSE(phone.received(MessageType::transferNack));
  EXPECT_EQ(countFiles(receiver.folder()), 200u);
  ASSERT_TRUE(MainQueue::runUntil([&] { return *receiver.service->receivedCount == 200; }, 10s));
  const auto& history = receiver.service->transferHistoryByDevice->at("PHONE-G");
  ASSERT_EQ(history.size(), 100u) << "the history keeps the last 100 of a device";
  EXPECT_EQ(history.front().finalPath, lastPath) << "newest first";
}

TEST(ReceiverTransfer, TwoPhonesIntoOneFolderNeverOverwriteEachOther) {
  Receiver receiver;
  ReceiverTestPhone anna("PHONE-H1", "Anna");
  ReceiverTestPhone bob("PHONE-H2", "Bob");
  ASSERT_TRUE(receiver.pairPhone(anna));
  ASSERT_TRUE(receiver.pairPhone(bob));
  constexpr int perPhone = 25;
  std::map<std::string, std::vector<std::uint8_t>> expected;
  for (int i = 0; i < perPhone; ++i) {
    for (auto* phone : {&anna, &bob}) {
      const std::string assetID = fmt::format("{}-{}", phone->deviceID(), i);
      auto bytes = bytesOf(20000 + static_cast<std::size_t>(i) * 31,
                           static_cast<std::uint32_t>(assetID.size() * 131 + i));
      phone->sendFile(headerFor(assetID, "IMG_0001.JPG", bytes.size()), bytes, 4096);
      expected[assetID] = std::move(bytes);
    }
  }
  std::set<std::string> paths;
  for (auto* phone : {&anna, &bob}) {
    for (int i = 0; i < perPhone; ++i) {
      auto ack = phone->waitForRecord<TransferAckPayload>(MessageType::transferAck, 20s);
      ASSERT_TRUE(ack && ack->savedPath);
      EXPECT_TRUE(paths.insert(*ack->savedPath).second) << *ack->savedPath;
      EXPECT_EQ(readAll(*ack->savedPath), expected.at(ack->assetID));
    }
  }
  EXPECT_EQ(countFiles(receiver.folder()), 2u * perPhone);
}

// Each header asks the main queue to rebuild the paired phones' folder rows. A rebuild still waiting there
// answers every header before it, but one run too early shows a folder the latest header no longer uses.
TEST(ReceiverTransfer, HeadersWaitingOnTheMainQueueRebuildTheFolderRowsOnceAfterTheLatestFolder) {
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-R", "Rosa");
  ASSERT_TRUE(receiver.pairPhone(phone));
  MainQueue::runUntilIdle();
  const auto first = receiver.sandbox.root() / "First";
  const auto second = receiver.sandbox.root() / "Second";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  auto& folders = receiver.service->saveFolders();
  folders.adoptDeviceFolder("PHONE-R", "Rosa", true, first);
  int rebuilds = 0;
  auto counting =
      receiver.service->pairedDeviceFolders.subscribe([&](const auto&) { ++rebuilds; }, {.skipFirst = true});
  auto header = [&](const std::string& assetID, const std::string& name, const std::filesystem::path& into) {
    phone.sendRecord(MessageType::mediaHeader, headerFor(assetID, name, 10));
    return waitOffMain([&] { return std::filesystem::exists(into / partial(name)); });
  };
  auto rowPath = [&] {
    const auto& rows = *receiver.service->pairedDeviceFolders;
    const auto row =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.deviceID == "PHONE-R"; });
    return row == rows.end() ? std::filesystem::path() : std::filesystem::path(row->effectivePath);
  };

  ASSERT_TRUE(header("R1", "IMG_R1.JPG", first));
  folders.adoptDeviceFolder("PHONE-R", "Rosa", true, second);
  ASSERT_TRUE(header("R2", "IMG_R2.JPG", second));
  MainQueue::runUntilIdle();
  EXPECT_EQ(rebuilds, 1) << "two headers waiting together";
  EXPECT_EQ(rowPath(), second);
  EXPECT_EQ(std::filesystem::path(*receiver.service->effectiveSaveDirectory), second);

  // A header after the main queue ran is rebuilt for again.
  folders.adoptDeviceFolder("PHONE-R", "Rosa", true, first);
  ASSERT_TRUE(header("R3", "IMG_R3.JPG", first));
  MainQueue::runUntilIdle();
  EXPECT_EQ(rebuilds, 2);
  EXPECT_EQ(rowPath(), first);
  EXPECT_EQ(std::filesystem::path(*receiver.service->effectiveSaveDirectory), first);
}

TEST(ReceiverTransfer, CraftedNamesNeverWriteOutsideTheSaveFolder) {
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-Q", "Quinn");
  ASSERT_TRUE(receiver.pairPhone(phone));
  const auto folder = std::filesystem::weakly_canonical(receiver.folder());
  const auto outside = receiver.sandbox.root() / "outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directory_symlink(outside, folder / "Linked");
  struct Case {
    std::string filename;
    std::optional<std::string> subfolder;
    bool saved;
  };
  const std::vector<Case> cases = {
      {"../x.jpg", std::nullopt, true},
      {"a/b.jpg", std::nullopt, true},
      {std::string(300, 'n') + ".jpg", std::nullopt, true},
      {std::string("ctl\x01\n.jpg"), std::nullopt, true},
      {"..", std::nullopt, true},
      {"ok.jpg", "../up", false},
      {"ok.jpg", "a/b", false},
      {"ok.jpg", "Linked", false},
      {"ok.jpg", "Event: One", true},
  };
  const auto bytes = bytesOf(64, 5);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto header = headerFor(fmt::format("Q{}", i), cases[i].filename, bytes.size());
    header.subfolder = cases[i].subfolder;
    phone.sendFile(header, bytes);
    if (cases[i].saved) {
      auto ack = phone.waitForRecord<TransferAckPayload>(MessageType::transferAck);
      ASSERT_TRUE(ack && ack->savedPath) << cases[i].filename;
      const auto saved = std::filesystem::weakly_canonical(*ack->savedPath);
      EXPECT_EQ(std::mismatch(folder.begin(), folder.end(), saved.begin()).first, folder.end()) << saved;
      EXPECT_LE(saved.filename().string().size(), 255u);
    } else {
      // The refused file's chunks are refused too, without an asset identifier.
      std::optional<TransferNackPayload> nack;
      do {
        nack = phone.waitForRecord<TransferNackPayload>(MessageType::transferNack);
      } while (nack && nack->assetID.empty());
      ASSERT_TRUE(nack) << *cases[i].subfolder;
      EXPECT_EQ(nack->assetID, header.assetID);
    }
  }
  EXPECT_EQ(countFiles(outside), 0u);
  EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "x.jpg"));
}

TEST(ReceiverTransfer, BothHalvesOfALivePhotoFromTheScriptedPhoneShareOneNumber) {
  // Also with the phone on an I/O thread of its own, as the receiving bench runs its phones.
  for (const bool ownIoThread : {false, true}) {
    SCOPED_TRACE(ownIoThread ? "own I/O thread" : "shared I/O threads");
    Receiver receiver;
    ScriptedPhone::Options options;
    options.ownIoThread = ownIoThread;
    options.deviceID = "PHONE-R";
    options.deviceName = "Rosa";
    auto phone = ScriptedPhone::connect({"127.0.0.1", receiver.port()}, options);
    ASSERT_TRUE(MainQueue::runUntil([&] { return phone->isReady(); }, 10s));
    phone->sendHello(false);
    ASSERT_TRUE(MainQueue::runUntil([&] { return phone->has(MessageType::helloAck); }, 5s));
    phone->sendPairRequest(phone->pairingCode().value_or(""));
    ASSERT_TRUE(MainQueue::runUntil([&] { return phone->has(MessageType::pairResult); }, 5s));
    ASSERT_TRUE(phone->pairingToken());

    // A video of number 1 is there already, so the pair may not take 1 for its still either.
    std::ofstream(receiver.folder() / "Event_001.MOV") << "older";
    const auto still = bytesOf(4000, 11);
    const auto video = bytesOf(9000, 12);
    auto stillHeader = phone->makeHeader("IMG_0042.HEIC", MediaKind::livePhoto, still.size());
    auto videoHeader = phone->makeHeader("IMG_0042.MOV", MediaKind::livePhoto, video.size());
    for (auto* header : {&stillHeader, &videoHeader}) {
      header->namePrefix = "Event";
      header->sequenceNumber = 42;
      header->livePhotoPairID = "PAIR-1";
    }
    ASSERT_TRUE(phone->sendFile(stillHeader, still));
    ASSERT_TRUE(phone->sendFile(videoHeader, video));
    ASSERT_TRUE(
        MainQueue::runUntil([&] { return phone->receivedCount(MessageType::transferAck) == 2; }, 10s));
    auto first = ScriptedPhone::decode<TransferAckPayload>(*phone->take(MessageType::transferAck));
    auto second = ScriptedPhone::decode<TransferAckPayload>(*phone->take(MessageType::transferAck));
    ASSERT_TRUE(first && first->savedPath && second && second->savedPath);
    EXPECT_EQ(std::filesystem::path(*first->savedPath).filename(), "Event_002.HEIC");
    EXPECT_EQ(std::filesystem::path(*second->savedPath).filename(), "Event_002.MOV");
    EXPECT_EQ(readAll(*second->savedPath), video);
    phone->close();
  }
}

// A disk that fills up at any point of a file: the file gets exactly one answer, a refusal naming it
// (before, every later chunk got a refusal of its own naming no file, which a phone reading answers in
// order took for its next files'), no part of it stays, and once there is room the next file is saved.
// The receiver acknowledges only what is synced, so a full disk at the final fsync is a refusal too, and
// so is a full data disk that cannot take the file's history record: the phone hears that it is full.
TEST(ReceiverTransfer, AFullDiskRefusesTheFileOnceByItsAssetIDAndTheNextFileIsSaved) {
  constexpr std::size_t kChunk = 4'096;
  constexpr std::size_t kChunks = 16;
  struct Level {
    const char* name;
    FileFault fault;
  };
  const Level levels[] = {
      {"no room for the file", {FileOperation::open, ENOSPC, partial("IMG_FULL.JPG"), 0, -1}},
      {"full at the first chunk", {FileOperation::write, ENOSPC, partial("IMG_FULL.JPG"), 0, -1}},
      {"full halfway", {FileOperation::write, ENOSPC, partial("IMG_FULL.JPG"), kChunks / 2, -1}},
      {"full at the last chunk", {FileOperation::write, ENOSPC, partial("IMG_FULL.JPG"), kChunks - 1, -1}},
      {"full at the final sync", {FileOperation::fsync, ENOSPC, partial("IMG_FULL.JPG"), 0, -1}},
      // The data disk, where the file's history record must be before the file is answered.
      {"data disk full at the history record",
       {FileOperation::write, ENOSPC, "received-history.journal", 0, -1}},
  };
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-I", "Ida");
  ASSERT_TRUE(receiver.pairPhone(phone));
  const auto bytes = bytesOf(kChunk * kChunks, 9);
  int file = 0;
  for (const auto& level : levels) {
    SCOPED_TRACE(level.name);
    const std::string refusedID = fmt::format("FULL-{}", ++file);
    const std::string savedID = fmt::format("OK-{}", file);
    {
      test::ScopedFileFault full(level.fault);
      phone.sendFile(headerFor(refusedID, "IMG_FULL.JPG", bytes.size()), bytes, kChunk);
      auto nack = phone.waitForRecord<TransferNackPayload>(MessageType::transferNack);
      ASSERT_TRUE(nack);
      EXPECT_EQ(nack->assetID, refusedID);
      EXPECT_EQ(nack->reason, L::text("mac.error.disk_full"));
      // Once the pong is back, every chunk and the completion sent before it have been handled.
      phone.send(MessageType::ping, {});
      ASSERT_TRUE(phone.waitFor(MessageType::pong));
    }
    EXPECT_EQ(countFiles(receiver.folder()), std::size_t(file - 1));
    phone.sendFile(headerFor(savedID, fmt::format("IMG_OK_{}.JPG", file), bytes.size()), bytes, kChunk);
    auto ack = phone.waitForRecord<TransferAckPayload>(MessageType::transferAck);
    ASSERT_TRUE(ack && ack->savedPath);
    EXPECT_EQ(ack->assetID, savedID);
    EXPECT_EQ(readAll(*ack->savedPath), bytes);
    EXPECT_FALSE(phone.waitFor(MessageType::transferNack, 1ms)) << "a second answer for one file";
  }
  EXPECT_EQ(countFiles(receiver.folder()), std::size(levels));
}

// Holds the fsyncs of paths that contain `pathContains` (after `skip` of them) until opened.
struct HeldSync {
  test::TestGate gate;
  test::ScopedFileFault fault;
  HeldSync(std::string pathContains, int skip)
      : fault({FileOperation::fsync, 0, std::move(pathContains), skip, 1, [this] { gate.pass(); }}) {}
  ~HeldSync() { gate.open(); }
};

std::uintmax_t sizeOnDisk(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// While a file's own fsync or its folder's is held, the next file is read and written in full, yet
// neither is answered; once the sync goes through both are acknowledged, in order.
TEST(ReceiverTransfer, AFileIsAnsweredOnlyOnceItAndItsFolderAreSyncedWhileTheNextOneIsWrittenMeanwhile) {
  struct Case {
    const char* held;
    std::string pathContains;
    int skip;
  };
  const Case cases[] = {
      {"the file's own sync", partial("IMG_A.JPG"), 0},
      // The first sync under that folder is the file's, the second the folder's.
      {"its folder's sync", "AnswerGate", 1},
  };
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-S", "Sam");
  ASSERT_TRUE(receiver.pairPhone(phone));
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    ++round;
    const auto first = bytesOf(300000, 20 + round);
    const auto second = bytesOf(200000, 40 + round);
    auto firstHeader = headerFor(fmt::format("A{}", round), "IMG_A.JPG", first.size());
    firstHeader.subfolder = fmt::format("AnswerGate{}", round);
    const std::string secondName = fmt::format("IMG_B{}.JPG", round);
    {
      HeldSync held(c.pathContains, c.skip);
      phone.sendFile(firstHeader, first);
      phone.sendFile(headerFor(fmt::format("B{}", round), secondName, second.size()), second);
      ASSERT_TRUE(held.gate.waitArrived());
      ASSERT_TRUE(test::runMainUntil([&] {
        return sizeOnDisk(receiver.folder() / partial(secondName)) == second.size();
      })) << "the next file waits behind the sync, whole under its partial name";
      EXPECT_FALSE(std::filesystem::exists(receiver.folder() / secondName));
      EXPECT_FALSE(phone.received(MessageType::transferAck));
      EXPECT_FALSE(phone.received(MessageType::transferNack));
    }
    auto ackA = phone.waitForRecord<TransferAckPayload>(MessageType::transferAck, test::kQueueTestTimeout);
    auto ackB = phone.waitForRecord<TransferAckPayload>(MessageType::transferAck, test::kQueueTestTimeout);
    ASSERT_TRUE(ackA && ackA->savedPath && ackB && ackB->savedPath);
    EXPECT_EQ(ackA->assetID, firstHeader.assetID);
    EXPECT_EQ(ackB->assetID, fmt::format("B{}", round));
    EXPECT_EQ(readAll(*ackA->savedPath), first);
    EXPECT_EQ(readAll(*ackB->savedPath), second);
  }
}

// Files that end every way a file can end, all behind a first file whose sync is held: each gets exactly
// one answer with its own assetID, in the order the files came, a refusal decided at once waits for the
// answers before it, a failed sync refuses that file with the reason it always had and leaves nothing of
// it, and the files after it are saved. The reader is held back meanwhile (a bounded number of files
// waits for its sync), and the held file's successors are synced by it while it waits.
TEST(ReceiverTransfer, EachFileGetsOneAnswerInArrivalOrderWhileAnEarlierFileStillSyncs) {
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-T", "Tove");
  ASSERT_TRUE(receiver.pairPhone(phone));
  struct File {
    std::string assetID;
    std::string name;
    std::optional<std::string> subfolder;
    std::vector<std::uint8_t> bytes;
    std::uint64_t announced;
    std::optional<std::string> refusal;  // none: acknowledged
  };
  const auto bytes = [](std::uint32_t seed) { return bytesOf(70000 + seed * 13, seed); };
  std::vector<File> files = {
      {"HELD", "IMG_HELD.JPG", std::nullopt, bytes(1), 70013, std::nullopt},
      {"OK-1", "IMG_OK1.JPG", std::nullopt, bytes(2), 70026, std::nullopt},
      {"SUBFOLDER", "IMG_SUB.JPG", "a/b", bytes(3), 70039, L::text("mac.error.invalid_subfolder")},
      {"EIO", "IMG_EIO.JPG", std::nullopt, bytes(4), 70052, L::text("mac.error.write_failed")},
      // One byte short of what its header announces.
      {"SHORT", "IMG_SHORT.JPG", std::nullopt, bytes(5), 70066,
       formattedText(applicationLocalize(), "mac.error.size_mismatch", std::uint64_t{70065},
                     std::uint64_t{70066})},
      {"FULL", "IMG_FULL.JPG", std::nullopt, bytes(6), 70078, L::text("mac.error.disk_full")},
      {"OK-2", "IMG_OK2.JPG", std::nullopt, bytes(7), 70091, std::nullopt},
  };
  test::TestGate failedSync;  // open: only counts that the failing sync was reached
  failedSync.open();
  test::ScopedFileFault failing(
      {FileOperation::fsync, EIO, partial("IMG_EIO.JPG"), 0, 1, [&] { failedSync.pass(); }});
  test::ScopedFileFault full({FileOperation::fsync, ENOSPC, partial("IMG_FULL.JPG"), 0, 1});
  {
    HeldSync held(partial("IMG_HELD.JPG"), 0);
    for (const auto& file : files) {
      auto header = headerFor(file.assetID, file.name, file.announced);
      header.subfolder = file.subfolder;
      phone.sendFile(header, file.bytes, 16384);
    }
    ASSERT_TRUE(held.gate.waitArrived());
    ASSERT_TRUE(failedSync.waitArrived()) << "a later file syncs while the first is held";
    EXPECT_FALSE(phone.received(MessageType::transferAck));
    EXPECT_FALSE(phone.received(MessageType::transferNack));
  }
  for (const auto& file : files) {
    auto answer =
        phone.waitForAny({MessageType::transferAck, MessageType::transferNack}, test::kQueueTestTimeout);
    ASSERT_TRUE(answer) << file.assetID;
    if (!file.refusal) {
      ASSERT_EQ(answer->type, MessageType::transferAck) << file.assetID;
      auto ack = decodeLinkPayload<TransferAckPayload>(answer->payload);
      ASSERT_TRUE(ack && ack->savedPath);
      EXPECT_EQ(ack->assetID, file.assetID);
      EXPECT_EQ(readAll(*ack->savedPath), file.bytes);
    } else {
      ASSERT_EQ(answer->type, MessageType::transferNack) << file.assetID;
      auto nack = decodeLinkPayload<TransferNackPayload>(answer->payload);
      ASSERT_TRUE(nack);
      EXPECT_EQ(nack->assetID, file.assetID);
      EXPECT_EQ(nack->reason, *file.refusal) << file.assetID;
    }
  }
  phone.send(MessageType::ping, {});
  ASSERT_TRUE(phone.waitFor(MessageType::pong));
  EXPECT_FALSE(phone.waitForAny({MessageType::transferAck, MessageType::transferNack}, 1ms))
      << "a second answer for one file";
  EXPECT_EQ(countFiles(receiver.folder()), 3u) << "nothing of the refused files stays";
  ASSERT_TRUE(test::runMainUntil([&] { return *receiver.service->receivedCount == 3; }));
}

// The phone goes away, or the receiver stops, while files still sync: the syncs finish, the files stay
// (they were whole) and each is recorded once; nothing crashes once the session is gone.
TEST(ReceiverTransfer, FilesStillSyncingWhenTheConnectionEndsAreFinishedOnce) {
  for (const bool stopReceiver : {false, true}) {
    SCOPED_TRACE(stopReceiver ? "the receiver stops" : "the phone disconnects");
    Receiver receiver;
    ReceiverTestPhone phone("PHONE-U", "Ulla");
    ASSERT_TRUE(receiver.pairPhone(phone));
    const auto first = bytesOf(120000, 61);
    const auto second = bytesOf(90000, 62);
    {
      HeldSync held(partial("IMG_U1.JPG"), 0);
      phone.sendFile(headerFor("U1", "IMG_U1.JPG", first.size()), first);
      phone.sendFile(headerFor("U2", "IMG_U2.JPG", second.size()), second);
      // The pong comes once the connection read everything before the ping: both files are complete.
      phone.send(MessageType::ping, {});
      ASSERT_TRUE(phone.waitFor(MessageType::pong));
      ASSERT_TRUE(held.gate.waitArrived());
      if (stopReceiver) {
        receiver.service->stop();
      } else {
        phone.disconnect();
      }
      ASSERT_TRUE(test::runMainUntil([&] { return receiver.service->connectedPeers->empty(); }));
    }
    ASSERT_TRUE(test::runMainUntil([&] { return *receiver.service->receivedCount == 2; }));
    EXPECT_EQ(readAll(receiver.folder() / "IMG_U1.JPG"), first);
    EXPECT_EQ(readAll(receiver.folder() / "IMG_U2.JPG"), second);
    EXPECT_EQ(receiver.service->transferHistoryByDevice->at("PHONE-U").size(), 2u);
    EXPECT_EQ(countFiles(receiver.folder()), 2u);
  }
}

// The phone never heard that its file was saved (the connection went down as the file took its name),
// so it sends the file again: the answer is the file saved already, not a second copy, and the history
// holds it once. Sent again with other bytes under the same name, a file is one of its own.
TEST(ReceiverTransfer, AResendOfAFileWhoseAnswerNeverLeftIsAnsweredWithTheFileSavedAlready) {
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-R", "Rita");
  const auto token = receiver.pairPhone(phone);
  ASSERT_TRUE(token);
  const auto bytes = bytesOf(50000, 71);
  const auto header = headerFor("R1", "IMG_R.JPG", bytes.size());
  {
    test::ScopedFileFault dropped({FileOperation::rename, 0, "/IMG_R.JPG", 0, 1, [&] {
                                     for (const auto& session : receiver.service->sessionsSnapshot())
                                       session->relay->cancel();
                                   }});
    phone.sendFile(header, bytes);
    ASSERT_TRUE(test::runMainUntil([&] { return *receiver.service->receivedCount == 1; }));
  }
  EXPECT_FALSE(phone.received(MessageType::transferAck));
  const auto saved = receiver.folder() / "IMG_R.JPG";

  ReceiverTestPhone again("PHONE-R", "Rita");
  ASSERT_TRUE(receiver.connectTrusted(again, *token));
  again.sendFile(header, bytes);
  auto ack = again.waitForRecord<TransferAckPayload>(MessageType::transferAck);
  ASSERT_TRUE(ack && ack->savedPath);
  EXPECT_EQ(ack->assetID, "R1");
  EXPECT_EQ(*ack->savedPath, saved.string());
  EXPECT_EQ(countFiles(receiver.folder()), 1u) << "stored once";
  ASSERT_TRUE(test::runMainUntil([&] { return *receiver.service->receivedCount == 2; }));
  ASSERT_EQ(receiver.service->transferHistoryByDevice->at("PHONE-R").size(), 1u);
  EXPECT_EQ(receiver.service->transferHistoryByDevice->at("PHONE-R").front().finalPath, saved.string());

  const auto other = bytesOf(50000, 72);
  again.sendFile(headerFor("R2", "IMG_R.JPG", other.size()), other);
  auto different = again.waitForRecord<TransferAckPayload>(MessageType::transferAck);
  ASSERT_TRUE(different && different->savedPath);
  EXPECT_EQ(std::filesystem::path(*different->savedPath).filename(), "IMG_R-1.JPG");
  EXPECT_EQ(readAll(*different->savedPath), other);
  EXPECT_EQ(countFiles(receiver.folder()), 2u);
}

// The answer left the receiver but never reached the phone (the connection, or a kill, took the bytes
// the transport held): the phone sends the file again, and that resend must not become a second copy
// under the next number. Nothing tells the receiver the answer was lost, so an identical file from the
// same phone is answered with the one stored, even once its answer left.
TEST(ReceiverTransfer, AResendOfAFileWhoseAnswerLeftButWasLostIsAnsweredWithTheEarlierFile) {
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-L", "Lou");
  const auto token = receiver.pairPhone(phone);
  ASSERT_TRUE(token);
  const auto bytes = bytesOf(60000, 73);
  auto header = headerFor("L1", "IMG_0020.JPG", bytes.size());
  header.namePrefix = "Wedding";
  header.sequenceNumber = 20;
  phone.sendFile(header, bytes);
  auto answered = phone.waitForRecord<TransferAckPayload>(MessageType::transferAck);
  ASSERT_TRUE(answered && answered->savedPath);
  ASSERT_TRUE(test::runMainUntil([&] { return *receiver.service->receivedCount == 1; }));
  phone.disconnect();  // what the phone lost with the connection
  ASSERT_TRUE(test::runMainUntil([&] { return receiver.service->connectedPeers->empty(); }));

  ReceiverTestPhone again("PHONE-L", "Lou");
  ASSERT_TRUE(receiver.connectTrusted(again, *token));
  again.sendFile(header, bytes);
  auto resent = again.waitForRecord<TransferAckPayload>(MessageType::transferAck);
  ASSERT_TRUE(resent && resent->savedPath);
  EXPECT_EQ(resent->assetID, "L1");
  EXPECT_EQ(*resent->savedPath, *answered->savedPath);
  EXPECT_EQ(countFiles(receiver.folder()), 1u) << "stored once";
  ASSERT_TRUE(test::runMainUntil([&] { return *receiver.service->receivedCount == 2; }));
  ASSERT_EQ(receiver.service->transferHistoryByDevice->at("PHONE-L").size(), 1u);
  EXPECT_EQ(receiver.service->transferHistoryByDevice->at("PHONE-L").front().finalPath, *answered->savedPath);

  // The number the resend claimed went back: the next file takes the one after the stored file.
  const auto next = bytesOf(60000, 74);
  auto nextHeader = headerFor("L2", "IMG_0021.JPG", next.size());
  nextHeader.namePrefix = "Wedding";
  nextHeader.sequenceNumber = 21;
  again.sendFile(nextHeader, next);
  auto following = again.waitForRecord<TransferAckPayload>(MessageType::transferAck);
  ASSERT_TRUE(following && following->savedPath);
  EXPECT_EQ(std::filesystem::path(*following->savedPath).filename(), "Wedding_002.JPG");
  EXPECT_EQ(std::filesystem::path(*answered->savedPath).filename(), "Wedding_001.JPG");
}

TEST(ReceiverTransfer, AFolderChosenByBrowsingReceivesTheFilesThatNameIt) {
  Receiver receiver;
  ReceiverTestPhone stranger("PHONE-M0", "Stranger");
  ASSERT_TRUE(stranger.connect(receiver.port()));
  stranger.sendRecord(MessageType::folderListRequest, FolderListRequestPayload{});
  auto refused = stranger.waitForRecord<FolderListResponsePayload>(MessageType::folderListResponse);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error, "unauthorized");
  EXPECT_TRUE(refused->entries.empty());

  ReceiverTestPhone phone("PHONE-M", "Mia");
  ASSERT_TRUE(receiver.pairPhone(phone));
  phone.sendRecord(MessageType::folderListRequest, FolderListRequestPayload{});
  auto roots = phone.waitForRecord<FolderListResponsePayload>(MessageType::folderListResponse);
  ASSERT_TRUE(roots);
  ASSERT_FALSE(roots->error) << *roots->error;
  ASSERT_EQ(roots->entries.size(), 1u) << "a new phone may use the save folder only";
  FolderResolveRequestPayload resolve;
  resolve.browseID = roots->entries.front().browseID;
  phone.sendRecord(MessageType::folderResolveRequest, resolve);
  auto resolved = phone.waitForRecord<FolderResolveResponsePayload>(MessageType::folderResolveResponse);
  ASSERT_TRUE(resolved && resolved->destinationID) << resolved->error.value_or("");

  const auto bytes = bytesOf(3000, 4);
  auto header = headerFor("M1", "IMG_7.JPG", bytes.size());
  header.destinationID = *resolved->destinationID;
  phone.sendFile(header, bytes);
  auto ack = phone.waitForRecord<TransferAckPayload>(MessageType::transferAck);
  ASSERT_TRUE(ack && ack->savedPath) << phone
                                            .waitForRecord<TransferNackPayload>(MessageType::transferNack,
                                                                                10ms)
                                            .value_or(TransferNackPayload{})
                                            .reason;
  EXPECT_EQ(readAll(*ack->savedPath), bytes);

  header.assetID = "M2";
  header.destinationID = UUID::random().string();  // a destination nobody made
  phone.sendFile(header, bytes);
  auto nack = phone.waitForRecord<TransferNackPayload>(MessageType::transferNack);
  ASSERT_TRUE(nack);
  EXPECT_EQ(nack->assetID, "M2");
}

// Each browsing request gets exactly one answer, decided by the first test that fails: a connection that
// is not trusted is refused before its body is looked at, a body that does not decode lists the roots
// but resolves nothing, a parent reference is trimmed before it is refused, and a destination, trimmed,
// is looked at before the browse reference, which is taken as sent. No refusal closes the connection.
TEST(ReceiverFolderBrowse, RefusalsComeInTheirOrderAndLeaveTheConnectionOpen) {
  Receiver receiver;
  const std::vector<std::uint8_t> garbage{'{', 'n', 'o'};
  auto list = [](ReceiverTestPhone& phone) {
    return phone.waitForRecord<FolderListResponsePayload>(MessageType::folderListResponse);
  };
  auto resolved = [](ReceiverTestPhone& phone) {
    return phone.waitForRecord<FolderResolveResponsePayload>(MessageType::folderResolveResponse);
  };
  FolderListRequestPayload malformedParent;
  malformedParent.parentBrowseID = " abc ";

  ReceiverTestPhone stranger("PHONE-S0", "Stranger");
  ASSERT_TRUE(stranger.connect(receiver.port()));
  stranger.hello(std::nullopt);  // a version both sides speak, but no pairing
  ASSERT_TRUE(stranger.waitForRecord<HelloAckPayload>(MessageType::helloAck));
  stranger.send(MessageType::folderResolveRequest, garbage);
  auto refused = resolved(stranger);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error, "unauthorized");
  stranger.sendRecord(MessageType::folderListRequest, malformedParent);
  auto refusedList = list(stranger);
  ASSERT_TRUE(refusedList);
  EXPECT_EQ(refusedList->error, "unauthorized");
  EXPECT_FALSE(refusedList->parentBrowseID);
  EXPECT_TRUE(stranger.isConnected());  // until another phone pairs, which retires its pairing session

  ReceiverTestPhone phone("PHONE-B", "Bea");
  ASSERT_TRUE(receiver.pairPhone(phone));
  phone.send(MessageType::folderListRequest, garbage);
  auto roots = list(phone);
  ASSERT_TRUE(roots);
  EXPECT_FALSE(roots->error) << *roots->error;
  ASSERT_EQ(roots->entries.size(), 1u);
  phone.sendRecord(MessageType::folderListRequest, malformedParent);
  auto malformed = list(phone);
  ASSERT_TRUE(malformed);
  EXPECT_EQ(malformed->error, "invalidBrowseReference");
  EXPECT_EQ(malformed->parentBrowseID, "abc");
  EXPECT_TRUE(malformed->entries.empty());
  phone.send(MessageType::folderResolveRequest, garbage);
  auto undecodable = resolved(phone);
  ASSERT_TRUE(undecodable);
  EXPECT_EQ(undecodable->error, "invalidBrowseReference");
  EXPECT_FALSE(undecodable->destinationID);

  const std::string browseID = roots->entries.front().browseID;
  FolderResolveRequestPayload trailing;
  trailing.browseID = browseID + " ";
  phone.sendRecord(MessageType::folderResolveRequest, trailing);
  auto untrimmed = resolved(phone);
  ASSERT_TRUE(untrimmed);
  EXPECT_EQ(untrimmed->error, "invalidBrowseReference");
  FolderResolveRequestPayload byBrowsing;
  byBrowsing.browseID = browseID;
  phone.sendRecord(MessageType::folderResolveRequest, byBrowsing);
  auto destination = resolved(phone);
  ASSERT_TRUE(destination && destination->destinationID)
      << (destination ? destination->error.value_or("") : "");
  FolderResolveRequestPayload both;
  both.destinationID = " " + *destination->destinationID + "\n";
  both.browseID = "not a reference";
  phone.sendRecord(MessageType::folderResolveRequest, both);
  auto byDestination = resolved(phone);
  ASSERT_TRUE(byDestination);
  EXPECT_FALSE(byDestination->error) << *byDestination->error;
  EXPECT_EQ(byDestination->destinationID, destination->destinationID);

  EXPECT_TRUE(phone.isConnected());
  EXPECT_FALSE(phone.received(MessageType::folderListResponse)) << "one answer per request";
  EXPECT_FALSE(phone.received(MessageType::folderResolveResponse)) << "one answer per request";
}

// A run that ended within a second of a file's answer (killed before the defaults reached the disk)
// must not lose the file from the history; the partial files it left go at the next start.
TEST(ReceiverHistory, AFileTheDefaultsHadNotSavedAtTheEndOfARunIsInTheHistoryAtTheNextStart) {
  test::XdgSandbox sandbox;
  auto listening = [] {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    options.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
    auto service = MacReceiverService::make(std::move(options));
    service->start();
    EXPECT_TRUE(MainQueue::runUntil([&] { return *service->isListening; }, 10s));
    return service;
  };
  const auto defaultsFile = Paths::configDirectory() / "app.kelmora.json";
  std::string savedPath;
  std::string beforeTheFile;
  std::filesystem::path folder;
  {
    auto service = listening();
    test::AllowEveryPairing allowance(*service);
    ReceiverTestPhone phone("PHONE-K", "Kim");
    ASSERT_TRUE(phone.connect(*service->advertisedServicePort()) && phone.pair());
    folder = *service->effectiveSaveDirectory;
    ASSERT_TRUE(Defaults::standard()->flush());
    beforeTheFile = FileSystem::readTextFile(defaultsFile).value_or("");
    const auto bytes = bytesOf(40000, 81);
    phone.sendFile(headerFor("K1", "IMG_K.JPG", bytes.size()), bytes);
    auto ack = phone.waitForRecord<TransferAckPayload>(MessageType::transferAck);
    ASSERT_TRUE(ack && ack->savedPath);
    savedPath = *ack->savedPath;
    service->stop();
    MainQueue::runUntilIdle();
  }
  Defaults::closeAllDomains();
  // What a kill within the second after the answer leaves: the defaults as they were before the file.
  ASSERT_TRUE(FileSystem::writeAtomically(defaultsFile, beforeTheFile));
  // And a file it was still receiving, in an event folder.
  std::filesystem::create_directories(folder / "Event");
  const auto left = folder / "Event" / partial("IMG_HALF.JPG");
  std::ofstream(left) << "half";
  const auto earlier = std::chrono::system_clock::to_time_t(FileSystem::processStartTime()) - 10;
  const timespec times[2] = {{earlier, 0}, {earlier, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, left.c_str(), times, 0), 0);

  auto next = listening();
  const auto& history = *next->transferHistoryByDevice;
  ASSERT_TRUE(history.contains("PHONE-K"));
  ASSERT_EQ(history.at("PHONE-K").size(), 1u);
  EXPECT_EQ(history.at("PHONE-K").front().finalPath, savedPath);
  EXPECT_EQ(history.at("PHONE-K").front().filename, "IMG_K.JPG");
  EXPECT_TRUE(test::runMainUntil([&] { return !std::filesystem::exists(left); }));
  next->stop();
  MainQueue::runUntilIdle();
}

// The history is stored whole, half a second after the first file noted since the last save: files that
// come one after the other, as one phone sends them, with no file coming in between two of them, are
// stored once, and what is stored holds every one. Once paired, the main queue's clock is the test's:
// nothing is stored until it passes the half second.
TEST(ReceiverHistory, FilesNotedOneAfterTheOtherAreStoredOnceWithEveryRecord) {
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-S", "Sami");
  ASSERT_TRUE(receiver.pairPhone(phone));  // on real time: pairing waits on the main queue's clock
  MainQueue::runUntilIdle();
  MainQueueTestClock clock;
  const auto defaults = Defaults::standard();
  int saves = 0;
  auto observation = defaults->observe(std::string(ReceivedTransferHistoryStore::standardKey),
                                       [&](std::string_view) { ++saves; });
  auto noted = [&] {
    const auto& history = *receiver.service->transferHistoryByDevice;
    const auto device = history.find("PHONE-S");
    return device == history.end() ? std::size_t{0} : device->second.size();
  };
  const auto bytes = bytesOf(3000, 7);
  std::size_t sent = 0;
  for (const char* name : {"S1", "S2", "S3"}) {
    phone.sendFile(headerFor(name, fmt::format("IMG_{}.JPG", name), bytes.size()), bytes);
    ++sent;
    ASSERT_TRUE(MainQueue::runUntil([&] { return noted() == sent; }, 10s)) << name;
    // Its progress is gone too before the next file starts.
    ASSERT_TRUE(MainQueue::runUntil([&] { return receiver.service->inboundProgressByDevice->empty(); }, 10s));
    MainQueue::runUntilIdle();
    EXPECT_EQ(saves, 0) << name << ": each file's save rewrote the whole history";
  }
  clock.advance(MacReceiverService::historySaveDelay);
  EXPECT_EQ(saves, 1);
  std::vector<std::string> names;
  const auto stored = ReceivedTransferHistoryStore(defaults).load();
  EXPECT_EQ(stored, *receiver.service->transferHistoryByDevice) << "stored as published";
  for (const auto& record : stored.at("PHONE-S")) names.push_back(record.filename);
  EXPECT_EQ(names, (std::vector<std::string>{"IMG_S3.JPG", "IMG_S2.JPG", "IMG_S1.JPG"}));
}

TEST(ReceiverHistory, RevealingAFileThatIsGoneAsksTheViewsForTheMissingFileAlert) {
  Receiver receiver;
  ReceivedTransferRecord record;
  record.deviceID = "PHONE-U";
  record.filename = "IMG_1.JPG";
  record.finalPath = (receiver.folder() / "moved-away.jpg").string();
  receiver.service->revealReceivedFile(record);
  ASSERT_TRUE(MainQueue::runUntil([&] { return receiver.service->historyAlert->has_value(); }, 5s));
  EXPECT_EQ((*receiver.service->historyAlert)->titleKey, "mac.alert.missing_title");
  EXPECT_EQ((*receiver.service->historyAlert)->bodyArguments,
            (std::vector<std::string>{"IMG_1.JPG", record.finalPath}));
}

// The live side must hear every photo frame (it answers an unpaired sender itself), requests only of
// paired phones, each pairing and each paired phone that went away; and once it is gone, nothing.
TEST(ReceiverLiveShooting, TheLiveSideHearsFramesPeersAndDroppedSessionsWhileItLives) {
  const auto log = std::make_shared<RecordingLiveSink::Log>();
  auto sink = std::make_shared<RecordingLiveSink>(log);
  Receiver receiver(nullptr, true, std::chrono::minutes(2), sink);
  const auto eventsReach = [&](std::size_t count) {
    return MainQueue::runUntil([&] { return log->snapshot().size() >= count; }, 5s);
  };
  const int header = static_cast<int>(MessageType::liveShootingPhotoHeader);
  const int join = static_cast<int>(MessageType::joinLiveShootingSession);

  ReceiverTestPhone phone("PHONE-L", "Lena");
  ASSERT_TRUE(phone.connect(receiver.port()));
  phone.hello(std::nullopt);
  ASSERT_TRUE(phone.waitFor(MessageType::helloAck));
  phone.send(MessageType::liveShootingPhotoHeader, {'{', '}'});
  ASSERT_TRUE(eventsReach(1));
  phone.send(MessageType::joinLiveShootingSession, {'{', '}'});  // unpaired: dropped before the pairing
  ASSERT_TRUE(MainQueue::runUntil([&] { return receiver.service->pairingSAS->has_value(); }, 5s));
  phone.pairRequest(phone.pairingCode());
  auto result = phone.waitForRecord<PairResultPayload>(MessageType::pairResult);
  ASSERT_TRUE(result && result->success);
  ASSERT_TRUE(eventsReach(2));
  phone.send(MessageType::joinLiveShootingSession, {'{', '}'});
  ASSERT_TRUE(eventsReach(3));
  phone.disconnect();
  ASSERT_TRUE(eventsReach(5));
  EXPECT_EQ(log->snapshot(), (std::vector<std::string>{
                                 fmt::format("frame {} unpaired", header), "authorized PHONE-L Lena",
                                 fmt::format("frame {} paired", join), "removed", "disconnected PHONE-L"}));

  // Held weakly: once its owner lets it go, the receiver tells it nothing and carries on.
  sink.reset();
  ReceiverTestPhone again("PHONE-L", "Lena");
  ASSERT_TRUE(receiver.connectTrusted(again, *result->pairingToken));
  again.send(MessageType::liveShootingPhotoHeader, {'{', '}'});
  again.disconnect();
  ASSERT_TRUE(MainQueue::runUntil([&] { return receiver.service->connectedPeers->empty(); }, 5s));
  EXPECT_EQ(log->snapshot().size(), 5u);
}

TEST(ReceiverControl, PingSpeedProbeAndIncompatibleHello) {
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-J", "Jo");
  ASSERT_TRUE(phone.connect(receiver.port()));
  phone.send(MessageType::ping, {});
  EXPECT_TRUE(phone.waitFor(MessageType::pong)) << "answered before any hello";
  phone.send(MessageType::speedProbe, std::vector<std::uint8_t>(65536, 7));
  auto probe = phone.waitForRecord<SpeedProbeAckPayload>(MessageType::speedProbeAck);
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->bytesReceived, 65536);

  auto hello = HelloPayload::makeLocal("Jo", "PHONE-J", std::nullopt);
  hello.protocolMin = 3;
  hello.protocolMax = 4;
  hello.protocolVersion = 4;
  phone.sendRecord(MessageType::hello, hello);
  auto ack = phone.waitForRecord<HelloAckPayload>(MessageType::helloAck);
  ASSERT_TRUE(ack);
  EXPECT_FALSE(ack->negotiatedProtocol);
  EXPECT_FALSE(ack->requiresPairing);
  EXPECT_TRUE(MainQueue::runUntil([&] { return !phone.isConnected(); }, 5s)) << "dropped after the answer";
}

TEST(ReceiverControl, NameUpdatesAreTakenOnlyFromTheDeviceItself) {
  Receiver receiver;
  ReceiverTestPhone phone("PHONE-K", "Kim");
  ASSERT_TRUE(receiver.pairPhone(phone));
  phone.sendRecord(MessageType::deviceDisplayNameUpdate,
                   DeviceDisplayNameUpdatePayload::make("SOMEONE-ELSE", "Mallory", Date::now()));
  auto refused =
      phone.waitForRecord<DeviceDisplayNameUpdateAckPayload>(MessageType::deviceDisplayNameUpdateAck);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, "error");
  phone.sendRecord(MessageType::deviceDisplayNameUpdate,
                   DeviceDisplayNameUpdatePayload::make("PHONE-K", "   ", Date::now()));
  auto blank =
      phone.waitForRecord<DeviceDisplayNameUpdateAckPayload>(MessageType::deviceDisplayNameUpdateAck);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->status, "ok");
  EXPECT_EQ(receiver.service->trustStore().name("PHONE-K"), "iPhone");
  EXPECT_FALSE(receiver.service->trustStore().name("SOMEONE-ELSE"));
}

TEST(ReceiverSaveToFolder, SessionMessagesActOnlyForTheSessionsOwnPhone) {
  Receiver receiver;
  ReceiverTestPhone owner("PHONE-L1", "Lea");
  ReceiverTestPhone other("PHONE-L2", "Max");
  ASSERT_TRUE(receiver.pairPhone(owner));
  ASSERT_TRUE(receiver.pairPhone(other));
  ShootingSessionWire wire;
  wire.sessionID = UUID::random();
  wire.startedAt = Date::now().wholeSeconds();
  wire.sourceDeviceID = "PHONE-L1";
  wire.sourceDisplayName = "Lea";
  wire.destinationMacID = "someone";
  wire.destinationID = "";

  other.sendRecord(MessageType::shootingSessionStart, wire);  // names another phone as its source
  owner.sendRecord(MessageType::shootingSessionStart, wire);
  auto started = owner.waitForRecord<ShootingSessionSyncPayload>(MessageType::shootingSessionStarted);
  ASSERT_TRUE(started && started->session);
  EXPECT_EQ(started->session->state, ShootingSessionState::active);
  EXPECT_EQ(started->session->destinationMacID, receiver.service->macInstanceID());

  auto otherWire = wire;
  otherWire.sourceDeviceID = "PHONE-L2";
  other.sendRecord(MessageType::shootingSessionEnd, otherWire);  // its own id, but not its session
  other.sendRecord(MessageType::shootingSessionSyncRequest,
                   ShootingSessionSyncRequestPayload{wire.sessionID, "PHONE-L2"});
  other.send(MessageType::ping, {});
  ASSERT_TRUE(other.waitFor(MessageType::pong));
  EXPECT_FALSE(other.received(MessageType::shootingSessionStarted));
  EXPECT_FALSE(other.received(MessageType::shootingSessionSync));
  ASSERT_TRUE(receiver.camera->session());
  EXPECT_EQ(receiver.camera->session()->state, ShootingSessionState::active);

  // Only the session's phone may hide one of its camera-roll files from the session's downloads.
  other.sendRecord(MessageType::shootingCameraRollExclusion,
                   ShootingCameraRollExclusion{wire.sessionID, "capture-1", "IMG_0001.JPG"});
  owner.sendRecord(MessageType::shootingCameraRollExclusion,
                   ShootingCameraRollExclusion{wire.sessionID, "capture-2", "IMG_0002.JPG"});
  ASSERT_TRUE(MainQueue::runUntil([&] { return !receiver.camera->excluded().empty(); }, 5s));
  other.send(MessageType::ping, {});
  ASSERT_TRUE(other.waitFor(MessageType::pong));
  EXPECT_EQ(receiver.camera->excluded(), std::vector<std::string>{"IMG_0002.JPG"});

  owner.sendRecord(MessageType::shootingSessionEnd, wire);
  auto ended = owner.waitForRecord<ShootingSessionSyncPayload>(MessageType::shootingSessionSync);
  ASSERT_TRUE(ended && ended->session);
  EXPECT_EQ(ended->session->state, ShootingSessionState::ending);
}

}  // namespace
}  // namespace kelmora

// Guards against a send model that loses or mislabels the user's files: drops of folders, FIFOs and
// duplicates, a list that changes while a send runs, a late result that overrides a cancel, time-outs
// shown as failures, and a vanished phone that stays selected. Real sends to the receiving phone over
// loopback; the test drives the main queue.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "Mac/Foundation/L.hpp"
#include "Mac/Security/IPhonePeerKeyPins.hpp"
#include "Mac/SendToPhone/MacToIPhoneFilePicker.hpp"
#include "Mac/SendToPhone/MacToIPhoneSendService.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Network/TestIdentity.hpp"
#include "tools/phone/ReceivingPhone.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using State = MacToIPhoneSendState;

// A send model with its own files, keychain and identities. The model is declared last and so
// destroyed first, while the pins, limits and identity that its environment points to still exist.
struct ModelFixture {
  test::TempDir dir{"kelmora-send-model"};
  TlsIdentity computer = testing::makeSelfSignedP256("Studio");
  TlsIdentity phoneIdentity = testing::makeSelfSignedP256("Ann's phone");
  IPhonePeerKeyPins pins{Keychain(dir / "keychain")};
  MacToIPhoneSendSession::Limits limits{5'000ms, 3'000ms, 3'000ms, 5'000ms};
  // The environment is built when the model asks for it, not here, so a test can still change the
  // limits between making the fixture and sending.
  MacToIPhoneSendService model{[this] {
    MacToIPhoneSendSession::Environment e;
    e.installationID = "0A1B2C3D-0000-4000-8000-00000000C0DE";
    e.displayName = "Studio";
    e.identity = [this] { return std::optional<TlsIdentity>(computer); };
    e.pins = &pins;
    e.limits = limits;
    return e;
  }};

  // The stream is a temporary that is destroyed at the end of its statement, so the file is
  // written and closed before its path is returned. A size of 0 gives an empty file.
  std::filesystem::path write(const std::string& name, std::size_t size) {
    std::ofstream(dir / name, std::ios::binary) << std::string(size, 'x');
    return dir / name;
  }

  // The list row discovery would give for this phone. Its ID is the one a default script uses, so
  // the row and the phone that answers on the port are the same phone to the model.
  MacAvailableIPhone phoneRow(const ReceivingPhone& phone) {
    MacAvailableIPhone row;
    row.installationID = ReceivingPhone::Script{}.installationID;
    row.displayName = "Ann's phone";
    row.endpoint = NWEndpointBox{"", "", "", "127.0.0.1", phone.port(), 0};
    row.protocolMin = row.protocolMax = 10;
    row.presence = MacAvailableIPhone::Presence::nearby;
    row.compatibility = {ProtocolCompatibility::Outcome::Kind::compatible, 10};
    return row;
  }

  // The list goes in before the selection, so the selected ID already belongs to a listed phone.
  void select(const MacAvailableIPhone& row) {
    model.updatePhones({row});
    model.setSelectedPhoneID(row.installationID);
  }

  // Runs the main queue on the test's thread, which is where the send's state changes arrive; a
  // test that only slept would never see them. Gives up after 15 seconds.
  bool runUntilState(std::function<bool(State)> done) {
    return MainQueue::runUntil([&] { return done(model.state()); }, 15s);
  }
};

TEST(MacToIPhoneSendService, DropsKeepRegularFilesOnlyAndSayWhy) {
  ModelFixture f;
  const auto photo = f.write("a.jpg", 10);
  std::filesystem::create_directory(f.dir / "folder");
  std::filesystem::create_directory(f.dir / "folder2");
  ASSERT_EQ(::mkfifo((f.dir / "pipe").c_str(), 0600), 0);

  // A FIFO with no writer would block any open for reading: it must be refused without one.
  f.model.ingestDroppedURLs({f.dir / "pipe"});
  EXPECT_EQ(f.model.dropRejection(), L::text("mac.send_to_iphone.drop_unsupported"));
  // Folders alone get a message of their own. The next drop mixes a folder with one usable photo
  // given twice: the message says only a part was taken, and the photo is listed once.
  f.model.ingestDroppedURLs({f.dir / "folder", f.dir / "folder2"});
  EXPECT_EQ(f.model.dropRejection(), L::text("mac.send_to_iphone.drop_folders"));
  f.model.ingestDroppedURLs({f.dir / "folder", photo, photo});
  EXPECT_EQ(f.model.dropRejection(), L::text("mac.send_to_iphone.drop_partial"));
  ASSERT_EQ(f.model.files().size(), 1u);
  // Another spelling of a path that is already listed: it adds no second row and is no rejection
  // either, so the earlier message is cleared.
  f.model.ingestDroppedURLs({f.dir / "." / "a.jpg"});
  EXPECT_EQ(f.model.files().size(), 1u);
  EXPECT_EQ(f.model.dropRejection(), std::nullopt);
  f.model.ingestDroppedURLs({f.dir / "missing.jpg"});
  EXPECT_EQ(f.model.dropRejection(), L::text("mac.send_to_iphone.drop_unsupported"));
}

// Two images of 1,000 bytes are summed up as photos, and with a single kind there is no breakdown.
// The PDF makes it three files of 2,500 bytes, so the wording turns neutral and the breakdown says
// 2 and 1.
TEST(MacToIPhoneSendService, SummaryCountsPhotosAndOtherFiles) {
  ModelFixture f;
  f.model.chooseFiles({f.write("a.jpg", 1'000), f.write("b.png", 1'000)});
  EXPECT_EQ(f.model.compactSummaryLine(), L::iPhonePeerPhotosVideos(2) + " · " + L::byteCount(2'000));
  EXPECT_EQ(f.model.breakdownLine(), std::nullopt);
  f.model.chooseFiles({f.write("c.pdf", 500)});
  EXPECT_EQ(f.model.compactSummaryLine(), L::iPhonePeerFileCount(3) + " · " + L::byteCount(2'500));
  EXPECT_EQ(f.model.breakdownLine(), L::iPhonePeerBatchBreakdown(2, 1));
}

TEST(MacToIPhoneSendService, CompletedSendClearsTheListAndKeepsItsSummary) {
  ModelFixture f;
  auto phone = ReceivingPhone::start(f.phoneIdentity, {});
  ASSERT_TRUE(phone);
  // One large file and one empty one: the empty file adds nothing to the 2,500,000 bytes of
  // progress but must still count as the second completed item.
  f.model.chooseFiles({f.write("a.jpg", 2'500'000), f.write("b.txt", 0)});
  // Kept now because the list is empty once the send has completed, and the test still has to see
  // that access to the file was given up.
  const auto access = f.model.files()[0].access;
  f.select(f.phoneRow(*phone));
  ASSERT_TRUE(f.model.canSend());
  f.model.send(f.phoneRow(*phone));
  // The state changes inside send() itself. The main queue has not run since, so the edits that
  // follow are sure to fall within the send.
  EXPECT_EQ(f.model.state(), State::connecting);
  // While the send runs the list cannot change.
  f.model.removeFile(f.model.files()[0].logicalID);
  f.model.clearAll();
  f.model.chooseFiles({f.write("c.jpg", 1)});
  EXPECT_EQ(f.model.files().size(), 2u);

  ASSERT_TRUE(f.runUntilState([](State s) { return isFinished(s); }));
  EXPECT_EQ(f.model.state(), State::completed);
  EXPECT_TRUE(f.model.files().empty());
  EXPECT_TRUE(access->isStopped());
  ASSERT_TRUE(f.model.progress());
  EXPECT_EQ(f.model.progress()->transferredBytes, 2'500'000);
  EXPECT_EQ(f.model.completedItemCount(), 2);
  EXPECT_EQ(f.model.destinationName(), "Ann's phone");
  // The file dialog cancelled, or giving only a folder, keeps the finished send on show.
  f.model.chooseFiles({});
  std::filesystem::create_directory(f.dir / "only a folder");
  f.model.chooseFiles({f.dir / "only a folder"});
  EXPECT_EQ(f.model.state(), State::completed);
  EXPECT_EQ(f.model.completedItemCount(), 2);
  // Only a file that can really be sent starts a new round; it takes the finished send off the
  // display.
  f.model.chooseFiles({f.write("d.jpg", 1)});
  EXPECT_EQ(f.model.state(), State::idle);
}

TEST(MacToIPhoneSendService, CancelWhileWaitingForAcceptanceKeepsTheFiles) {
  ModelFixture f;
  ReceivingPhone::Script script;
  // A phone that never answers the offer holds the send in the waiting state, so the cancel cannot
  // race with a decision.
  script.answer = ReceivingPhone::Answer::silence;
  auto phone = ReceivingPhone::start(f.phoneIdentity, script);
  ASSERT_TRUE(phone);
  f.model.chooseFiles({f.write("a.jpg", 10)});
  f.select(f.phoneRow(*phone));
  f.model.send(f.phoneRow(*phone));
  ASSERT_TRUE(f.runUntilState([](State s) { return s == State::waitingForAcceptance; }));
  f.model.cancel();
  // The state is cancelled as soon as cancel() returns, before the session has ended on its own
  // thread. The phone must then see its connection closed, and not just be left without data.
  EXPECT_EQ(f.model.state(), State::cancelled);
  EXPECT_TRUE(phone->waitUntil([](const auto& seen) { return seen.peerClosed; }));
  // The session's own end arrives later and must not change the cancelled state.
  MainQueue::runUntil([] { return false; }, 300ms);
  EXPECT_EQ(f.model.state(), State::cancelled);
  EXPECT_EQ(f.model.files().size(), 1u);
  EXPECT_EQ(f.model.progress(), std::nullopt);
  // Changing the list after the end of a send returns the model to idle, here by taking out its
  // only file.
  f.model.removeFile(f.model.files()[0].logicalID);
  EXPECT_EQ(f.model.state(), State::idle);
}

// Each row changes the phone's script in one respect and names the state the user must see. Only
// the phone that is not ready counts as a failure; silence, busy and declined have states of their
// own.
TEST(MacToIPhoneSendService, SilenceEndsAsTimedOutAndRefusalsAsTheirStates) {
  struct Case {
    const char* name;
    std::function<void(ReceivingPhone::Script&)> script;
    State expected;
  };
  const Case cases[] = {
      {"silence", [](auto& s) { s.answer = ReceivingPhone::Answer::silence; }, State::timedOut},
      {"busy",
       [](auto& s) {
         s.answer = ReceivingPhone::Answer::reject;
         s.rejectReason = "busy";
       },
       State::busy},
      {"declined", [](auto& s) { s.answer = ReceivingPhone::Answer::reject; }, State::declined},
      {"not ready", [](auto& s) { s.destinationReady.reset(); }, State::failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each row, so no pin, file or state of one case reaches the next.
    ModelFixture f;
    // Shortens only the wait for the decision, and does so before send(), so the silent phone
    // times out quickly while connecting keeps its normal limit.
    f.limits.decision = 300ms;
    ReceivingPhone::Script script;
    c.script(script);
    auto phone = ReceivingPhone::start(f.phoneIdentity, script);
    ASSERT_TRUE(phone);
    f.model.chooseFiles({f.write("a.jpg", 10)});
    f.select(f.phoneRow(*phone));
    f.model.send(f.phoneRow(*phone));
    ASSERT_TRUE(f.runUntilState([](State s) { return isFinished(s); }));
    EXPECT_EQ(f.model.state(), c.expected);
    // After any of these ends the file is still listed, so sendAgain() can return to idle with
    // nothing for the user to choose again.
    EXPECT_EQ(f.model.files().size(), 1u);
    f.model.sendAgain();
    EXPECT_EQ(f.model.state(), State::idle);
  }
}

TEST(MacToIPhoneSendService, ChangedPhoneKeyFailsWithAMessageNamingThePhone) {
  ModelFixture f;
  // A pin for this phone's ID exists before the first contact, so the key it presents is compared
  // with the pin instead of being accepted as new.
  ASSERT_TRUE(f.pins.pin(ReceivingPhone::Script{}.installationID, KelmoraTLS::Fingerprint{}));
  auto phone = ReceivingPhone::start(f.phoneIdentity, {});
  ASSERT_TRUE(phone);
  f.model.chooseFiles({f.write("a.jpg", 10)});
  f.select(f.phoneRow(*phone));
  f.model.send(f.phoneRow(*phone));
  ASSERT_TRUE(f.runUntilState([](State s) { return isFinished(s); }));
  EXPECT_EQ(f.model.state(), State::failed);
  EXPECT_EQ(f.model.failureMessage(),
            L::format("mac.send_to_iphone.phone_key_changed", {std::string("Ann's phone")}));
  // The mismatch has to stop the send before anything goes out: the phone has received nothing,
  // not even the computer's hello.
  EXPECT_TRUE(phone->snapshot().received.empty());
}

// The user pressed Send while the list still showed where the phone was; it had restarted its app and
// listens on a new port now, where discovery finds it a moment later. The send still connecting goes
// there instead of waiting out its time limit at the old port, where nothing answers.
TEST(MacToIPhoneSendService, APhoneFoundAgainAtANewPortIsReachedThereByTheSendStillConnecting) {
  ModelFixture f;
  auto phone = ReceivingPhone::start(f.phoneIdentity, {});
  // Both are started before either is stopped, so their ports differ. They share an identity and
  // an ID, so to the model they are one phone at two places.
  auto restarted = ReceivingPhone::start(f.phoneIdentity, {});
  ASSERT_TRUE(phone && restarted);
  // Taken while the phone still runs, because the row reads its port from it; the next line ends
  // that listener.
  const auto before = f.phoneRow(*restarted);
  restarted.reset();  // nothing listens at the old port any more
  f.model.chooseFiles({f.write("a.jpg", 10)});
  f.select(before);
  f.model.send(before);
  EXPECT_EQ(f.model.state(), State::connecting);
  // The same ID with another endpoint, handed in while the send is still connecting. The list
  // update itself has to move the running send, as nothing calls send() again.
  f.model.updatePhones({f.phoneRow(*phone)});
  ASSERT_TRUE(f.runUntilState([](State s) { return isFinished(s); }));
  EXPECT_EQ(f.model.state(), State::completed);
  ASSERT_EQ(phone->snapshot().files.size(), 1u);
  // All 10 bytes arrived at the second port, so the file itself went there and not only the
  // connection.
  EXPECT_EQ(phone->snapshot().files[0].size(), 10u);
}

TEST(MacToIPhoneSendService, VanishedPhoneIsUnselectedOnlyWhileIdle) {
  ModelFixture f;
  // Made by hand, since no phone has to run: the test never sends, so nothing connects to this
  // endpoint.
  MacAvailableIPhone row;
  row.installationID = "P1";
  row.displayName = "Ann";
  row.endpoint = NWEndpointBox{"", "", "", "127.0.0.1", 9, 0};
  row.protocolMax = 10;
  row.compatibility = {ProtocolCompatibility::Outcome::Kind::compatible, 10};
  f.select(row);
  // An update that still contains the selected phone changes nothing and shows no message.
  f.model.updatePhones({row});
  EXPECT_EQ(f.model.phoneUnavailableMessage(), std::nullopt);
  // With the phone gone from the list the selection is cleared as well, so a later send cannot go
  // to a phone that is not there; the message tells the user why.
  f.model.updatePhones({});
  EXPECT_EQ(f.model.selectedPhoneID(), std::nullopt);
  EXPECT_EQ(f.model.phoneUnavailableMessage(), L::text("mac.send_to_iphone.phone_unavailable"));
  EXPECT_FALSE(f.model.canSend());
}

}  // namespace
}  // namespace kelmora

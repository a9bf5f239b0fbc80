// Guards against a send that puts files on the wire for the wrong phone or reports a broken send as
// complete: acknowledgements from another id, decisions and final acknowledgements for another offer, a
// changed phone key, a phone that speaks only TLS 1.2, files changed since they were picked, sources that
// cannot be opened or read, and answers that must end the send without a byte of file content. Real TLS
// over loopback against the receiving phone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "Mac/Security/IPhonePeerKeyPins.hpp"
#include "Mac/SendToPhone/MacToIPhoneFilePicker.hpp"
#include "Mac/SendToPhone/MacToIPhoneSendSession.hpp"
#include "Shared/Crypto/Sha256.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Network/TestIdentity.hpp"
#include "tools/phone/ReceivingPhone.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using MacToIPhoneSendSession::ProbeError;
using ErrorKind = ProbeError::Kind;
using State = MacToIPhoneSendState;
using Script = ReceivingPhone::Script;

// Each test starts a phone in this process, sends it picked files through
// MacToIPhoneSendSession::run, and compares the returned state or error with what the phone
// recorded. SendFixture holds what one computer keeps between sends: its certificate, the pinned
// phone keys, and the states and progress reported so far. The parameterised suite changes one
// phone script per case and checks both how the send ended and whether file content had already
// left. Later tests change or cut the source, or cancel from a second thread, and there the
// phone's record is awaited before it is read. The last test replaces ReceivingPhone with a bare
// TLS 1.2 server.
constexpr const char* computerID = "0A1B2C3D-0000-4000-8000-00000000C0DE";

// The bytes depend on position and seed, so a misplaced chunk or a swapped file shows up; with
// seed 1 the first two are 7 and 138. Without the i / 4093 term the pattern would repeat after 256
// bytes and two swapped mebibyte chunks would look the same. With it, the second mebibyte differs
// from the first from offset 3'325 on.
std::vector<std::uint8_t> patternBytes(std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 131 + seed * 7 + i / 4093) & 0xFF);
  return bytes;
}

// Replaces whatever the path held. The stream is closed on return, so the size and time stamp have
// settled before the file is picked or sent.
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The environment keeps a pointer to pins and a lambda holding this, so a fixture must stay where
// it was built. dir is declared before pins because the keychain lives inside it, and is therefore
// removed after pins is gone.
struct SendFixture {
  test::TempDir dir{"kelmora-send"};
  TlsIdentity computer = testing::makeSelfSignedP256("Studio");
  TlsIdentity phoneIdentity = testing::makeSelfSignedP256("Ann's phone");
  IPhonePeerKeyPins pins{Keychain(dir / "keychain")};
  MacToIPhoneSendSession::Environment environment;
  std::vector<State> states;
  std::vector<MacToIPhoneByteProgress> progress;

  SendFixture() {
    environment.installationID = computerID;
    environment.displayName = "Studio";
    environment.identity = [this] { return std::optional<TlsIdentity>(computer); };
    environment.pins = &pins;
    // Tests that expect a timeout sit through one of these limits, so they are a few seconds long:
    // enough for a loopback exchange, short enough for a silent phone.
    environment.limits = {5'000ms, 3'000ms, 3'000ms, 5'000ms};
  }

  // Picks the file straight after writing it, so anything written to the same name later counts as
  // a change since the pick. The result of select is dereferenced unchecked: the name must be one
  // the picker accepts.
  MacToIPhoneSelectedFile file(const std::string& name, std::size_t size, unsigned seed = 1) {
    writeBytes(dir / name, patternBytes(size, seed));
    return *MacToIPhoneFilePicker::select(dir / name);
  }

  // Runs one whole send on the calling thread and returns when it has ended. The offer and the run
  // get the same file list, so their order agrees. phoneID is the id the phone must acknowledge
  // with and the one its key is pinned under. States and progress are appended, so a second send
  // on the same fixture adds to those of the first.
  std::expected<State, ProbeError> send(const ReceivingPhone& phone,
                                        const std::vector<MacToIPhoneSelectedFile>& files,
                                        SendCancellation& cancellation, const std::string& phoneID) {
    const auto offer =
        MacToIPhoneFilePicker::makeTransfer(files).makeMacOffer(computerID, "Studio", std::nullopt);
    const MacToIPhoneSendSession::Target target{
        phoneID, "Ann's phone", {"", "", "", "127.0.0.1", phone.port(), 0}};
    return MacToIPhoneSendSession::run(
        target, offer, files, [this](State s) { states.push_back(s); },
        [this](const MacToIPhoneByteProgress& p) { progress.push_back(p); }, cancellation, environment);
  }

  // For sends that run to their own end: nobody else holds this cancellation, and the id is the
  // one an unchanged script answers with.
  std::expected<State, ProbeError> send(const ReceivingPhone& phone,
                                        const std::vector<MacToIPhoneSelectedFile>& files) {
    SendCancellation cancellation;
    return send(phone, files, cancellation, Script{}.installationID);
  }
};

TEST(MacToIPhoneSendSession, FilesArriveByteEqualInMebibyteChunks) {
  SendFixture f;
  auto phone = ReceivingPhone::start(f.phoneIdentity, {});
  ASSERT_TRUE(phone);
  // The empty file goes first, so a send that skipped it would shift big.jpg to index 0 and fail
  // the checks below.
  const std::vector files{f.file("empty.txt", 0), f.file("big.jpg", 2'500'000)};

  const auto result = f.send(*phone, files);
  // The streamed error is evaluated only when the assertion fails, which is when result holds one.
  ASSERT_TRUE(result) << static_cast<int>(result.error().kind) << " " << result.error().text;
  EXPECT_EQ(*result, State::completed);
  // The final state comes back as the return value and is not reported through the callback, so
  // completed is missing here.
  EXPECT_EQ(f.states, (std::vector{State::connecting, State::waitingForReceiver, State::waitingForAcceptance,
                                   State::transferring}));
  const auto seen = phone->snapshot();
  // 2'500'000 bytes are two full chunks of 1'048'576 and a rest of 402'848. The empty file adds no
  // chunk, yet it still counts as a received file.
  EXPECT_EQ(seen.chunkSizes, (std::vector<std::int64_t>{1'048'576, 1'048'576, 402'848}));
  ASSERT_EQ(seen.files.size(), 2u);
  EXPECT_TRUE(seen.files[0].empty());
  EXPECT_EQ(Sha256::digest(seen.files[1]), Sha256::digest(patternBytes(2'500'000, 1)));
  // The computer shows its own certificate in the handshake too, not just the phone.
  EXPECT_TRUE(seen.computerCertificate.has_value());

  // One entry comes as a file starts and one after each chunk, and the last value is reported once
  // more at the end. The byte total covers the whole send, which is why the empty file's entry
  // already says 2'500'000.
  const std::vector<MacToIPhoneByteProgress> expected{
      {1, 2, "empty.txt", 0, 2'500'000},       {2, 2, "big.jpg", 0, 2'500'000},
      {2, 2, "big.jpg", 1'048'576, 2'500'000}, {2, 2, "big.jpg", 2'097'152, 2'500'000},
      {2, 2, "big.jpg", 2'500'000, 2'500'000}, {2, 2, "big.jpg", 2'500'000, 2'500'000}};
  EXPECT_EQ(f.progress, expected);
}

TEST(MacToIPhoneSendSession, TwentyMixedFilesKeepTheirOrderAndKinds) {
  SendFixture f;
  auto phone = ReceivingPhone::start(f.phoneIdentity, {});
  ASSERT_TRUE(phone);
  std::vector<MacToIPhoneSelectedFile> files;
  const char* extensions[] = {"jpg", "mov", "pdf", "txt", "png"};
  // Sizes run from 1'000 to 761'019 bytes, each below one chunk. File 7, for instance, is f7.pdf
  // with 281'007 bytes and seed 7; as size and seed both differ from file to file, two files in
  // the wrong order cannot compare equal.
  for (unsigned i = 0; i < 20; ++i)
    files.push_back(f.file("f" + std::to_string(i) + "." + extensions[i % 5], 1'000 + i * 40'001, i));
  ASSERT_EQ(f.send(*phone, files), State::completed);
  const auto seen = phone->snapshot();
  ASSERT_EQ(seen.files.size(), 20u);
  for (unsigned i = 0; i < 20; ++i) EXPECT_EQ(seen.files[i], patternBytes(1'000 + i * 40'001, i)) << i;
}

// One deviation from the default script and how the send must end. A refusal or a reported failure
// by the phone is an expected State (busy, declined, failed); a broken or missing answer is an
// ErrorKind. contentSent tells whether file bytes may have reached the phone by then.
struct ScriptCase {
  const char* name;
  std::function<void(Script&)> script;
  std::expected<State, ErrorKind> expected;
  bool contentSent;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of ScriptCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) {
  *os << c.name;
}

class SendScripts : public ::testing::TestWithParam<ScriptCase> {};

// A new fixture for each case keeps a key pinned in one from deciding the outcome of the next.
TEST_P(SendScripts, EndAsThePhoneAnswered) {
  const auto& c = GetParam();
  SendFixture f;
  Script script;
  c.script(script);
  auto phone = ReceivingPhone::start(f.phoneIdentity, script);
  ASSERT_TRUE(phone);
  // Two files are needed: the case whose final acknowledgement counts one written item would
  // otherwise report the right number.
  const auto result = f.send(*phone, {f.file("a.jpg", 3'000), f.file("b.pdf", 5'000, 2)});
  if (c.expected) {
    ASSERT_TRUE(result) << static_cast<int>(result.error().kind);
    EXPECT_EQ(*result, *c.expected);
  } else {
    ASSERT_FALSE(result) << static_cast<int>(*result);
    EXPECT_EQ(result.error().kind, c.expected.error());
  }
  // Compares yes with yes, not amounts: true means some content arrived, false that none did.
  EXPECT_EQ(phone->snapshot().contentBytes > 0, c.contentSent);
}

// Builds the error side explicitly, because a bare ErrorKind does not convert to an expected whose
// value is a State.
const auto unexpected = [](ErrorKind kind) { return std::expected<State, ErrorKind>(std::unexpect, kind); };

// The cases follow the conversation: acknowledgement, decision, malformed frames, final
// acknowledgement. Content is expected where the phone accepted properly, that is in the two
// completed cases and in those about the final acknowledgement; whatever goes wrong earlier must
// end the send with no content sent. Platform and offer id are matched without regard to case, and
// blanks around the platform are ignored.
INSTANTIATE_TEST_SUITE_P(
    Answers, SendScripts,
    ::testing::Values(
        ScriptCase{"ack platform in mixed case with blanks", [](Script& s) { s.ackPlatform = " IOS "; },
                   State::completed, true},
        ScriptCase{"ack from a computer", [](Script& s) { s.ackPlatform = "macos"; },
                   unexpected(ErrorKind::invalidAck), false},
        ScriptCase{"ack with an empty id", [](Script& s) { s.ackInstallationID = ""; },
                   unexpected(ErrorKind::invalidAck), false},
        ScriptCase{"ack with this computer's id",
                   [](Script& s) { s.ackInstallationID = std::string(" ") + computerID; },
                   unexpected(ErrorKind::invalidAck), false},
        ScriptCase{"ack from another phone's id",
                   [](Script& s) { s.ackInstallationID = "11111111-2222-4333-8444-555555555555"; },
                   unexpected(ErrorKind::invalidAck), false},
        ScriptCase{"no ack", [](Script& s) { s.answerHello = false; }, unexpected(ErrorKind::timeout), false},
        ScriptCase{"reject busy",
                   [](Script& s) {
                     s.answer = ReceivingPhone::Answer::reject;
                     s.rejectReason = "busy";
                   },
                   State::busy, false},
        ScriptCase{"reject declined",
                   [](Script& s) {
                     s.answer = ReceivingPhone::Answer::reject;
                     // Gives the same state as a reject with no reason at all, the next case; of
                     // the reasons tried here, "busy" is the one that leads to a state of its own.
                     s.rejectReason = "userDeclined";
                   },
                   State::declined, false},
        ScriptCase{"reject without reason", [](Script& s) { s.answer = ReceivingPhone::Answer::reject; },
                   State::declined, false},
        ScriptCase{"offer id answered in lower case", [](Script& s) { s.lowerCaseOfferIDs = true; },
                   State::completed, true},
        ScriptCase{"reject busy with the offer id in lower case",
                   [](Script& s) {
                     // The reject path has to match the offer id without regard to case as well,
                     // not just the accept path. Otherwise a busy phone would be reported as an
                     // invalid decision.
                     s.lowerCaseOfferIDs = true;
                     s.answer = ReceivingPhone::Answer::reject;
                     s.rejectReason = "busy";
                   },
                   State::busy, false},
        ScriptCase{"accept without ready destination", [](Script& s) { s.destinationReady.reset(); },
                   unexpected(ErrorKind::destinationNotReady), false},
        ScriptCase{"decision for another offer",
                   [](Script& s) { s.decisionOfferID = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"; },
                   unexpected(ErrorKind::invalidDecision), false},
        ScriptCase{"silence after the offer", [](Script& s) { s.answer = ReceivingPhone::Answer::silence; },
                   unexpected(ErrorKind::timeout), false},
        ScriptCase{"frame of type 0xA9",
                   [](Script& s) {
                     s.answer = ReceivingPhone::Answer::badFrame;
                     // Four length bytes, high byte first, then the type. The length counts the
                     // type byte, so 1 means a frame with a type and no body.
                     s.badFrame = {0, 0, 0, 1, 0xA9};
                   },
                   unexpected(ErrorKind::unexpectedFrame), false},
        ScriptCase{"frame of length 0",
                   [](Script& s) {
                     s.answer = ReceivingPhone::Answer::badFrame;
                     // A length of 0 leaves no room even for the type, so the frame is refused
                     // although the byte after it follows the usual layout.
                     s.badFrame = {0, 0, 0, 0, 0xA3};
                   },
                   unexpected(ErrorKind::unexpectedFrame), false},
        ScriptCase{"frame of a type the computer sends",
                   [](Script& s) {
                     s.answer = ReceivingPhone::Answer::badFrame;
                     // Well formed, but it travels in the wrong direction: knowing a type is not
                     // enough, it must be one the phone may send at this point.
                     s.badFrame = {0, 0, 0, 1, 0xA6};
                   },
                   unexpected(ErrorKind::unexpectedFrame), false},
        ScriptCase{"final ack reports failure", [](Script& s) { s.finalSuccess = false; }, State::failed,
                   true},
        ScriptCase{"final ack wrote fewer items", [](Script& s) { s.writtenItemCount = 1; }, State::failed,
                   true},
        ScriptCase{"final ack for another offer",
                   [](Script& s) { s.finalOfferID = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"; },
                   unexpected(ErrorKind::ackFailed), true},
        ScriptCase{"no final ack", [](Script& s) { s.answerFinal = false; }, unexpected(ErrorKind::timeout),
                   true}),
    [](const auto& info) {
      // GoogleTest accepts letters, digits and underscores in these names, so "no ack" becomes
      // "no_ack". Names must also be unique after the replacement: two cases that differ only in
      // punctuation would collide.
      std::string name = info.param.name;
      // The cast matters because isalnum is undefined for a negative char other than EOF.
      for (auto& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(MacToIPhoneSendSession, CloseMidFileFailsTheSend) {
  SendFixture f;
  Script script;
  // The phone hangs up once the first content has arrived.
  script.closeAfterContentBytes = 1;
  auto phone = ReceivingPhone::start(f.phoneIdentity, script);
  ASSERT_TRUE(phone);
  // At 6'000'000 bytes the file needs six chunks, so much of it is still to go when the phone
  // closes. The test asks only that the send fails, not with which error.
  const auto result = f.send(*phone, {f.file("big.jpg", 6'000'000)});
  ASSERT_FALSE(result);
  EXPECT_LT(phone->snapshot().contentBytes, 6'000'000);
}

TEST(MacToIPhoneSendSession, AnotherKeyUnderAPinnedIdIsRefusedBeforeAnyFile) {
  SendFixture f;
  {
    // The inner scope ends the first phone before another one appears under its id.
    auto phone = ReceivingPhone::start(f.phoneIdentity, {});
    ASSERT_TRUE(phone);
    ASSERT_EQ(f.send(*phone, {f.file("a.jpg", 10)}), State::completed);
  }
  // The completed send pinned the key. The outer value is whether the keychain could be read, the
  // inner one whether a key is stored.
  ASSERT_TRUE(f.pins.pinned(Script{}.installationID).value().has_value());

  // Same name and same id as the real phone, but a freshly made key, so the key is the one thing
  // that gives it away.
  auto impostor = ReceivingPhone::start(testing::makeSelfSignedP256("Ann's phone"), {});
  ASSERT_TRUE(impostor);
  const auto result = f.send(*impostor, {f.file("b.jpg", 10)});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ErrorKind::phoneKeyChanged);
  EXPECT_EQ(result.error().text, "Ann's phone");
  // Not even the hello went out: the key is compared before the first frame.
  EXPECT_TRUE(impostor->snapshot().received.empty());

  // The real phone is still accepted, and forgetting it lets a new key be pinned.
  auto phone = ReceivingPhone::start(f.phoneIdentity, {});
  // Also shows that the refused send left the stored pin alone instead of replacing it with the
  // other key.
  EXPECT_EQ(f.send(*phone, {f.file("c.jpg", 10)}), State::completed);
  ASSERT_TRUE(f.pins.forget(Script{}.installationID));
  EXPECT_EQ(f.send(*impostor, {f.file("d.jpg", 10)}), State::completed);
}

TEST(MacToIPhoneSendSession, FileChangedSincePickedFailsAsSourceChanged) {
  // The picked file has 2'000 bytes. The first two changes show in the size; the third keeps it,
  // so the time stamp has to reveal it.
  const std::pair<const char*, std::size_t> changes[] = {
      {"grown", 4'000}, {"cut", 1'000}, {"rewritten", 2'000}};
  for (const auto& [name, newSize] : changes) {
    SCOPED_TRACE(name);
    SendFixture f;
    auto phone = ReceivingPhone::start(f.phoneIdentity, {});
    ASSERT_TRUE(phone);
    auto picked = f.file("a.jpg", 2'000);
    std::this_thread::sleep_for(10ms);  // a rewrite of the same size must still change the time stamp
    writeBytes(f.dir / "a.jpg", patternBytes(newSize, 9));
    const auto result = f.send(*phone, {picked});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::sourceChanged);
    // The change is noticed before the first chunk, so nothing of either version reaches the
    // phone.
    EXPECT_EQ(phone->snapshot().contentBytes, 0);
  }
}

// The source goes through the file seam: a file that cannot be opened, or whose read fails part way,
// ends the send as a file error with the system's words for it, and the rest of the file never goes.
TEST(MacToIPhoneSendSession, ASourceThatCannotBeOpenedOrReadEndsTheSendAsAFileError) {
  struct Case {
    const char* name;
    FileFault fault;
    std::string text;
  };
  // The trailing 1 lets one read through before the fault strikes, so the second case fails with
  // one chunk of the file already read.
  const Case cases[] = {
      {"open refused", {FileOperation::open, EACCES, "big.jpg"}, std::strerror(EACCES)},
      {"read fails after the first chunk", {FileOperation::read, EIO, "big.jpg", 1}, std::strerror(EIO)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendFixture f;
    auto phone = ReceivingPhone::start(f.phoneIdentity, {});
    ASSERT_TRUE(phone);
    auto picked = f.file("big.jpg", 2'500'000);
    // Set after the pick, so the fault meets the session's own open and reads and not the
    // picker's.
    test::ScopedFileFault fault(c.fault);
    const auto result = f.send(*phone, {picked});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::file);
    EXPECT_EQ(result.error().text, c.text);
    // Holds for both cases: nothing may arrive after a refused open, and at most the part read
    // before the fault after a failed read.
    EXPECT_LT(phone->snapshot().contentBytes, 2'500'000);
  }
}

// A source cut by someone else after it was opened (the stamp still matched) ends early: the part of a
// chunk it still gave is never put on the wire, so the phone never receives a short component, and no
// completion follows.
TEST(MacToIPhoneSendSession, ASourceThatEndsEarlyNeverPutsAShortChunkOnTheWire) {
  struct Case {
    const char* name;
    int readsBefore;  // reads that go through before the file is cut
    std::size_t cutTo;
    std::vector<std::int64_t> chunksOnWire;
  };
  // In the second case the first chunk passes, then the file is cut to 1'500'000 bytes. That
  // leaves 451'424 for the second chunk, less than a full one, and those bytes must stay off the
  // wire.
  const Case cases[] = {
      {"within the first chunk", 0, 1'000, {}},
      {"within a later chunk", 1, 1'500'000, {1'048'576}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendFixture f;
    auto phone = ReceivingPhone::start(f.phoneIdentity, {});
    ASSERT_TRUE(phone);
    auto picked = f.file("big.jpg", 2'500'000);
    const auto path = f.dir / "big.jpg";
    // Error 0 makes the fault a hook: the callback cuts the file just before the chosen read,
    // which then runs and comes up short. It holds path and c by reference, so both must outlive
    // the fault. A failed ASSERT in it leaves the callback, not the test.
    test::ScopedFileFault cut({FileOperation::read, 0, "big.jpg", c.readsBefore, 1,
                               [&] { ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.cutTo)), 0); }});
    const auto result = f.send(*phone, {picked});
    ASSERT_FALSE(result);
    // A short read carries no system error, so it counts as a failed send and not as a file error.
    EXPECT_EQ(result.error().kind, ErrorKind::send);
    EXPECT_EQ(result.error().text, "truncated source big.jpg");
    // The phone records on its own thread. Waiting for the close ensures that a chunk still under
    // way would be in the snapshot below.
    ASSERT_TRUE(phone->waitUntil([](const auto& seen) { return seen.peerClosed; }));
    const auto seen = phone->snapshot();
    EXPECT_EQ(seen.chunkSizes, c.chunksOnWire);
    EXPECT_FALSE(seen.complete);
  }
}

TEST(MacToIPhoneSendSession, CancelWhileWaitingForAcceptanceClosesTheConnection) {
  SendFixture f;
  Script script;
  script.answer = ReceivingPhone::Answer::silence;
  auto phone = ReceivingPhone::start(f.phoneIdentity, script);
  ASSERT_TRUE(phone);
  SendCancellation cancellation;
  // Starts as a state, not an error, so the check after the join fails if the send never reported
  // one.
  std::expected<State, ProbeError> result = State::idle;
  const std::vector files{f.file("a.jpg", 10)};
  std::thread task([&] { result = f.send(*phone, files, cancellation, script.installationID); });
  // The second frame is the offer, after the hello. Since the script then keeps silent, the
  // session is left waiting for the decision when the cancel comes.
  ASSERT_TRUE(phone->waitUntil([](const auto& seen) { return seen.frames.size() >= 2; }));
  cancellation.cancel();
  // Must come before result is read, since the other thread writes it.
  task.join();
  ASSERT_FALSE(result);
  // The kind shows that the cancel ended the wait and not the decision limit, which would give
  // timeout.
  EXPECT_EQ(result.error().kind, ErrorKind::taskCancelled);
  EXPECT_TRUE(phone->waitUntil([](const auto& seen) { return seen.peerClosed; }));
}

TEST(MacToIPhoneSendSession, CancelMidTransferStopsTheBytes) {
  SendFixture f;
  auto phone = ReceivingPhone::start(f.phoneIdentity, {});
  ASSERT_TRUE(phone);
  SendCancellation cancellation;
  std::expected<State, ProbeError> result = State::idle;
  // 39 chunks, so plenty remains to be sent when the first content is seen and the cancel is made.
  const std::vector files{f.file("big.mov", 40'000'000)};
  std::thread task([&] { result = f.send(*phone, files, cancellation, Script{}.installationID); });
  ASSERT_TRUE(phone->waitUntil([](const auto& seen) { return seen.contentBytes > 0; }));
  cancellation.cancel();
  task.join();
  ASSERT_FALSE(result);
  // Either kind is right, depending on whether the cancel meets the session between steps or in
  // the middle of a write.
  EXPECT_TRUE(result.error().kind == ErrorKind::taskCancelled || result.error().kind == ErrorKind::send);
  EXPECT_TRUE(phone->waitUntil([](const auto& seen) { return seen.peerClosed; }));
  EXPECT_FALSE(phone->snapshot().complete);
}

// A phone whose TLS stack offers nothing newer than 1.2: a plain OpenSSL server on loopback that takes
// one connection and counts the application bytes it could read after its handshake.
class Tls12OnlyPhone {
 public:
  // When this returns, the socket is already listening and port() is known, so a client may
  // connect at once. The thread starts last because serveOne uses the context and the socket set
  // up before it.
  explicit Tls12OnlyPhone(const TlsIdentity& identity) {
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context_, TLS1_2_VERSION);
    // The d2i calls advance the pointer they are given, hence these local copies.
    const unsigned char* key = identity.privateKey.data();
    const unsigned char* certificate = identity.certificate.data();
    EVP_PKEY* parsedKey = d2i_AutoPrivateKey(nullptr, &key, static_cast<long>(identity.privateKey.size()));
    X509* parsedCertificate = d2i_X509(nullptr, &certificate, static_cast<long>(identity.certificate.size()));
    SSL_CTX_use_certificate(context_, parsedCertificate);
    SSL_CTX_use_PrivateKey(context_, parsedKey);
    // The context took its own references above, so these are released here.
    X509_free(parsedCertificate);
    EVP_PKEY_free(parsedKey);

    listening_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0, which lets the system choose a free one; getsockname then reads back
    // which.
    bind(listening_, reinterpret_cast<sockaddr*>(&address), length);
    listen(listening_, 1);
    getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    server_ = std::thread([this] { serveOne(); });
  }
  // The order matters. On Linux, shutdown wakes an accept that no client ever answered, so the
  // join can finish; the socket and the context are released only once the thread has stopped
  // using them. If a client is connected, the join waits until that connection ends.
  ~Tls12OnlyPhone() {
    shutdown(listening_, SHUT_RDWR);
    server_.join();
    close(listening_);
    SSL_CTX_free(context_);
  }

  std::uint16_t port() const { return port_; }
  bool connected() const { return connected_; }
  bool handshakeCompleted() const { return handshakeCompleted_; }
  std::int64_t applicationBytes() const { return applicationBytes_; }

 private:
  void serveOne() {
    const int socket = accept(listening_, nullptr, nullptr);
    if (socket < 0) return;
    // Set before the handshake, so a test can tell a refused handshake from a connection that
    // never came.
    connected_ = true;
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, socket);
    // Returns 1 only for a completed handshake; a client that insists on TLS 1.3 ends up past this
    // block with the count still 0.
    if (SSL_accept(ssl) == 1) {
      handshakeCompleted_ = true;
      char buffer[65'536];
      // Ends on 0 or a negative result, that is when the client closes or the read fails.
      for (int count; (count = SSL_read(ssl, buffer, sizeof buffer)) > 0;) applicationBytes_ += count;
    }
    SSL_free(ssl);
    // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it.
    close(socket);
  }

  SSL_CTX* context_ = nullptr;
  int listening_ = -1;
  std::uint16_t port_ = 0;
  // These three are written by the server thread and read by the test while it may still be
  // running, hence atomic.
  std::atomic<bool> connected_ = false;
  std::atomic<bool> handshakeCompleted_ = false;
  std::atomic<std::int64_t> applicationBytes_ = 0;
  std::thread server_;
};

TEST(MacToIPhoneSendSession, PhoneThatSpeaksOnlyTls12IsRefusedBeforeAnyByte) {
  SendFixture f;
  const auto phone = std::make_unique<Tls12OnlyPhone>(f.phoneIdentity);
  const auto files = std::vector{f.file("a.jpg", 4'000)};
  const auto offer =
      MacToIPhoneFilePicker::makeTransfer(files).makeMacOffer(computerID, "Studio", std::nullopt);
  SendCancellation cancellation;
  // Calls run directly because the fixture's send takes a ReceivingPhone.
  const auto result = MacToIPhoneSendSession::run(
      {Script{}.installationID, "Ann's phone", {"", "", "", "127.0.0.1", phone->port(), 0}}, offer, files,
      [](State) {}, [](const MacToIPhoneByteProgress&) {}, cancellation, f.environment);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ErrorKind::tls);
  // Rules out the trivial pass: the error came after a real connection, not because nothing was
  // listening.
  EXPECT_TRUE(phone->connected());
  EXPECT_FALSE(phone->handshakeCompleted());
  EXPECT_EQ(phone->applicationBytes(), 0);
  // A phone that never finished a handshake is not pinned.
  EXPECT_FALSE(f.pins.pinned(Script{}.installationID).value().has_value());
}

}  // namespace
}  // namespace kelmora

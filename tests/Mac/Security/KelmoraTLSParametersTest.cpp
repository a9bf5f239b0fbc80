// Guards the link's TLS parameters and pairing code on a real loopback TLS 1.3 connection: codes that
// differ between the two ends or repeat across connections, TLS 1.2 accepted, a pinned key not
// enforced, and the listener asking phones for certificates it must not ask for.

#include "Mac/Security/KelmoraTLSParameters.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <thread>

#include "Mac/Security/SelfSignedCertificate.hpp"
#include "Platform/Network/TlsListener.hpp"
#include "tests/Support/Network/ChildProcess.hpp"
#include "tests/Support/Network/LoopbackServer.hpp"
#include "tests/Support/Network/TestQueue.hpp"

namespace kelmora {
namespace {

using Kind = ConnectionState::Kind;

// What one end of a link presents. The fingerprint is computed from the same public point the
// certificate carries, so a test can compare a reported fingerprint with the one it should be.
struct Identity {
  TlsIdentity tls;
  KelmoraTLS::Fingerprint fingerprint;
};

Identity makeIdentity() {
  const auto key = P256PrivateKey::generate().value();
  auto certificate = SelfSignedCertificate::make(key, key.publicPoint(), "Kelmora Mac", 10).value();
  return {TlsIdentity{key.pkcs8Der(), std::move(certificate)},
          KelmoraTLS::publicKeyFingerprint(key.publicPoint())};
}

// Our listener with the link's server parameters on 127.0.0.1 and an ephemeral port. Its queue lives
// as long as any connection that may still post to it (a cancelled connection reports once more).
struct Listener {
  // Port 0 lets the system pick a free port, which endpoint() reads back from the listener. The
  // handler only parks a new connection in pending; it does not start until accept() takes it.
  explicit Listener(const TlsParameters& parameters) {
    listener = TlsListener::make(parameters, NetworkEndpoint{"127.0.0.1", 0}).value();
    listener->setNewConnectionHandler(
        [this](std::shared_ptr<TlsConnection> c) { pending.push_back(std::move(c)); });
    listener->start(executor());
  }
  // The returned function captures its own share of queueOwner and not this, so a connection that
  // keeps it can still post after the Listener is gone.
  CallbackExecutor executor() const {
    return [shared = queueOwner](std::function<void()> work) { shared->executor()(std::move(work)); };
  }
  // The order matters: cancelling first lets the last callbacks be posted, and draining then runs
  // them while the members they may use still exist.
  ~Listener() {
    for (auto& c : started) c->cancel();
    listener->cancel();
    queue.drain();
  }
  NetworkEndpoint endpoint() const { return {"127.0.0.1", listener->port()}; }
  // Turns the queue until the handler has parked a connection, and returns null if none comes in
  // time. The oldest is taken first, started on the shared queue and kept in started so that the
  // destructor cancels it.
  std::shared_ptr<TlsConnection> accept() {
    if (!queue.runUntil([&] { return !pending.empty(); })) return nullptr;
    auto connection = pending.front();
    pending.erase(pending.begin());
    connection->start(executor());
    started.push_back(connection);
    return connection;
  }

  std::shared_ptr<testing::TestQueue> queueOwner = std::make_shared<testing::TestQueue>();
  // Must stay declared after queueOwner: members are initialised in declaration order and this
  // reference is bound through that pointer.
  testing::TestQueue& queue = *queueOwner;
  std::shared_ptr<TlsListener> listener;
  std::vector<std::shared_ptr<TlsConnection>> pending;
  std::vector<std::shared_ptr<TlsConnection>> started;
};

// Two lower-case digits for each byte, so 0x0A 0xFF gives "0aff" and secrets of equal length
// compare as plain strings.
std::string hexOf(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (auto b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

TEST(KelmoraTLSParameters, BothEndsDeriveTheSameCodeAndEachConnectionItsOwn) {
  const auto identity = makeIdentity();
  std::vector<KelmoraTLS::Fingerprint> presented;  // outlives the listener, whose last callbacks may touch it
  Listener server(KelmoraTLS::serverParameters(identity.tls).value());
  const auto clientParameters = KelmoraTLS::clientParameters(KelmoraTLS::ProvisionalTrust{[&](const auto& f) {
                                  presented.push_back(f);
                                }}).value();

  std::vector<std::string> codes;
  std::vector<std::string> secrets;
  // Both rounds use the same identity, listener and client parameters, so a difference between
  // their codes can only come from the connection itself.
  for (int i = 0; i < 2; ++i) {
    auto client = TlsConnection::makeClient(server.endpoint(), clientParameters);
    // Before start() there is no handshake to export from, so a snapshot must fail as notReady and
    // not give a code.
    EXPECT_EQ(KelmoraTLS::snapshot(*client).error().kind, KelmoraTLS::SnapshotError::Kind::notReady);
    client->start(server.executor());
    auto accepted = server.accept();
    ASSERT_TRUE(accepted);
    // Each end is waited for on its own: in TLS 1.3 the client finishes its handshake before the
    // server has read the client's last message.
    ASSERT_TRUE(testing::waitForState(*client, server.queue, Kind::ready));
    ASSERT_TRUE(testing::waitForState(*accepted, server.queue, Kind::ready));
    // The listener asks the phone for no certificate.
    EXPECT_FALSE(accepted->peerCertificate().has_value());

    const auto mine = KelmoraTLS::snapshot(*accepted).value();
    const auto theirs = KelmoraTLS::snapshot(*client).value();
    EXPECT_EQ(mine.sas, theirs.sas);
    EXPECT_EQ(mine.tlsVersionDescription, "TLS 1.3");
    EXPECT_EQ(mine.exporterByteCount, 32);
    // Seven characters with the space at index 3 leave three on each side of it.
    EXPECT_EQ(mine.sas.size(), 7u);
    EXPECT_EQ(mine.sas[3], ' ');
    // Exports again from the client and compares with the server's code, which ties the displayed
    // code to the exported secret as well as to the other end's snapshot.
    EXPECT_EQ(KelmoraTLS::sasDigits(KelmoraTLS::exportSecret(*client).value()), mine.sas);
    codes.push_back(mine.sas);
    secrets.push_back(hexOf(KelmoraTLS::exportSecret(*accepted).value()));
    client->cancel();
  }
  EXPECT_NE(secrets[0], secrets[1]);
  EXPECT_NE(codes[0], codes[1]);
  // One report for each of the two connections: a second connection to a known key must still
  // report what was presented.
  ASSERT_EQ(presented.size(), 2u);
  EXPECT_EQ(presented[0], identity.fingerprint);
}

TEST(KelmoraTLSParameters, SnapshotRefusesExporterOutputsOfTheWrongLength) {
  // One byte short, one byte long and empty, around the 32 bytes a real connection reports above.
  // The message names the length received, such as "Unexpected exporter length 31".
  for (std::size_t length : {31u, 33u, 0u}) {
    const std::vector<std::uint8_t> secret(length, 7);
    const auto result = KelmoraTLS::snapshotFromSecret(0x0304, secret, 5);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().description(), "Unexpected exporter length " + std::to_string(length));
  }
  EXPECT_EQ(KelmoraTLS::tlsVersionDescription(0x0303), "TLS 1.2");
  EXPECT_EQ(KelmoraTLS::tlsVersionDescription(0x0302), "TLS other");
  EXPECT_EQ(
      (KelmoraTLS::SnapshotError{KelmoraTLS::SnapshotError::Kind::exporterNil, "TLS 1.3", 0}.description()),
      "TLS exporter unavailable (TLS 1.3)");
}

// The presented key is reported in both rows, and a mismatch only after it, so the caller already
// knows which key was refused.
TEST(KelmoraTLSParameters, PinnedTrustRefusesAnotherKeyAfterReportingIt) {
  const auto identity = makeIdentity();
  Listener server(KelmoraTLS::serverParameters(identity.tls).value());
  struct Row {
    KelmoraTLS::Fingerprint expected;
    bool connects;
  };
  KelmoraTLS::Fingerprint other = identity.fingerprint;
  // Flips a single bit of the first byte, for example 0xA4 to 0xA5, so even the smallest
  // difference there must be refused.
  other[0] ^= 1;
  for (const auto& row : {Row{identity.fingerprint, true}, Row{other, false}}) {
    std::vector<std::string> calls;
    KelmoraTLS::PinnedTrust pinned{row.expected, [&] { calls.push_back("mismatch"); },
                                   [&](const auto&) { calls.push_back("presented"); }};
    auto client = TlsConnection::makeClient(server.endpoint(), KelmoraTLS::clientParameters(pinned).value());
    client->start(server.executor());
    // The listener gets a connection in both rows, because the client can refuse only after the
    // server has shown its certificate. accept() also starts the server's side, without which the
    // handshake could not get that far.
    ASSERT_TRUE(server.accept());
    EXPECT_TRUE(testing::waitForState(*client, server.queue, row.connects ? Kind::ready : Kind::failed));
    EXPECT_EQ(calls, row.connects ? std::vector<std::string>{"presented"}
                                  : (std::vector<std::string>{"presented", "mismatch"}));
    client->cancel();
  }
}

// The roles are turned round here: the computer is the client, and a plain TLS listener that
// demands a certificate plays the phone.
TEST(KelmoraTLSParameters, PhoneClientPresentsTheComputersCertificateWhenAsked) {
  const auto computer = makeIdentity();
  TlsOptions phoneOptions;
  phoneOptions.identity = makeIdentity().tls;
  phoneOptions.requirePeerCertificate = true;
  // Accepts whatever certificate arrives, so the handshake does not hang on trust and the test can
  // compare the certificate itself below.
  phoneOptions.verifyPeer = [](std::span<const std::uint8_t>) { return true; };
  std::vector<KelmoraTLS::Fingerprint> presented;
  Listener phone(TlsParameters::server(phoneOptions).value());
  auto client = TlsConnection::makeClient(
      phone.endpoint(), KelmoraTLS::iPhonePeerClientParameters(computer.tls, [&](const auto& f) {
                          presented.push_back(f);
                        }).value());
  client->start(phone.executor());
  auto accepted = phone.accept();
  ASSERT_TRUE(accepted);
  // The phone's side is awaited first, since it becomes ready only after it has received the
  // client's certificate.
  ASSERT_TRUE(testing::waitForState(*accepted, phone.queue, Kind::ready));
  EXPECT_EQ(accepted->peerCertificate(), computer.tls.certificate);
  ASSERT_TRUE(testing::waitForState(*client, phone.queue, Kind::ready));
  EXPECT_EQ(presented.size(), 1u);
  client->cancel();
}

TEST(KelmoraTLSParameters, ListenerRefusesATls12OnlyClient) {
  const auto identity = makeIdentity();
  std::vector<ConnectionState> states;
  Listener server(KelmoraTLS::serverParameters(identity.tls).value());
  // Replaces the handler set by Listener, so pending stays empty and accept() is not used here.
  // The state handler goes in before start() so that an early failure is not missed, and the
  // connection still joins started for the destructor to cancel.
  server.listener->setNewConnectionHandler([&](std::shared_ptr<TlsConnection> connection) {
    connection->setStateHandler([&](const ConnectionState& state) { states.push_back(state); });
    connection->start(server.executor());
    server.started.push_back(std::move(connection));
  });
  const std::string target = "127.0.0.1:" + std::to_string(server.listener->port());
  testing::ProcessResult result;
  std::atomic<bool> finished = false;
  // s_client runs on a thread of its own while this thread keeps the listener's queue turning.
  std::thread child([&] {
    // With -tls1_2 the client offers nothing newer, and -brief prints the "Protocol version" line
    // that is searched for below.
    result = testing::runProcess({"openssl", "s_client", "-connect", target, "-tls1_2", "-brief"},
                                 std::chrono::seconds(10), "");
    finished = true;
    // Posted after the flag is set, so the queue has something to run and its waiting condition
    // then sees the child as finished.
    server.executor()([] {});
  });
  // The wait is longer than the child's own ten seconds, so a hanging child ends first. result is
  // read only after join(), when the thread that wrote it is done.
  server.queue.runUntil([&] { return finished.load(); }, std::chrono::seconds(15));
  child.join();
  EXPECT_NE(result.exitCode, 0) << result.output;
  // A non-zero exit can have other causes, so the output must also show no TLS 1.2 session, and
  // the listener's own connection must end as failed.
  EXPECT_EQ(result.output.find("Protocol version: TLSv1.2"), std::string::npos) << result.output;
  ASSERT_TRUE(server.queue.runUntil([&] { return !states.empty() && states.back().kind == Kind::failed; }));
}

}  // namespace
}  // namespace kelmora

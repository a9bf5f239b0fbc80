// Guards the listener and its parameters against accepting what they must not: a missing or
// mismatched identity, a second listener on a taken port, callbacks after cancel.

#include "Platform/Network/TlsListener.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/Support/Network/LoopbackServer.hpp"
#include "tests/Support/Network/TestIdentity.hpp"

namespace kelmora {
namespace {

// Turns text into the byte vector that TlsIdentity holds, one byte per character and without a
// terminating zero.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// One row of the identity table. The flags say how to spoil a good identity, and usable is the
// expected verdict. With keyPresent false the identity is left unset, so the other flags have no
// effect.
struct IdentityCase {
  const char* name;
  bool keyPresent;
  bool useOtherKey;
  bool garbleKey;
  bool garbleCertificate;
  bool usable;
};

class TlsParametersIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(TlsParametersIdentity, ServerParametersAcceptOnlyAMatchingReadableIdentity) {
  const auto identity = testing::makeSelfSignedP256("Server");
  // A second, separately generated identity supplies a well-formed key that does not belong to the
  // first certificate, so the otherKey row tests the pairing and not the parsing.
  const auto other = testing::makeSelfSignedP256("Other");
  const auto& row = GetParam();
  TlsOptions options;
  if (row.keyPresent) {
    TlsIdentity chosen = identity;
    if (row.useOtherKey) {
      chosen.privateKey = other.privateKey;
    }
    if (row.garbleKey) {
      chosen.privateKey = bytesOf("not a key");
    }
    if (row.garbleCertificate) {
      // Keeping the first half leaves a certificate that begins correctly and ends early, a
      // different failure from the garbled key, which is wrong from its first byte.
      chosen.certificate.resize(chosen.certificate.size() / 2);
    }
    options.identity = chosen;
  }
  const auto parameters = TlsParameters::server(options);
  EXPECT_EQ(parameters.has_value(), row.usable);
  // The error exists only when no value was returned, so the guard keeps a wrongly accepted row
  // from reading one.
  if (!parameters) {
    EXPECT_EQ(parameters.error().domain, NetworkError::Domain::invalidArgument);
  }
}

// The last argument turns the row's name into the test's suffix, as in "/otherKey". GoogleTest
// needs these suffixes to be unique and free of spaces or dashes, so a new row must follow suit.
INSTANTIATE_TEST_SUITE_P(Identities, TlsParametersIdentity,
                         ::testing::Values(IdentityCase{"matching", true, false, false, false, true},
                                           IdentityCase{"missing", false, false, false, false, false},
                                           IdentityCase{"otherKey", true, true, false, false, false},
                                           IdentityCase{"garbledKey", true, false, true, false, false},
                                           IdentityCase{"truncatedCertificate", true, false, false, true,
                                                        false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TlsParameters, ReadsPemAsWellAsDer) {
  const auto identity = testing::makeSelfSignedP256("Pem");
  // Used as a path prefix, not a directory: the files read below are this string plus ".key" and
  // ".crt". The process id keeps test processes running side by side from overwriting each other's
  // files.
  const auto folder = ::testing::TempDir() + "pem-" + std::to_string(getpid());
  testing::writePem(identity, folder);
  auto slurp = [](const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::vector<std::uint8_t> bytes;
    // fgetc returns an int so that EOF differs from every byte value. Stored in a signed char, a
    // 0xFF byte would look like the end of the file.
    int c = 0;
    while ((c = std::fgetc(file)) != EOF) {
      bytes.push_back(static_cast<std::uint8_t>(c));
    }
    std::fclose(file);
    return bytes;
  };
  TlsOptions options;
  // The key comes first and the certificate second. Both are byte vectors, so swapping them would
  // still compile.
  options.identity = TlsIdentity{slurp(folder + ".key"), slurp(folder + ".crt")};
  EXPECT_TRUE(TlsParameters::server(options).has_value());
  // The check above is an EXPECT, which does not leave the test, so the files are removed even
  // when it fails.
  std::remove((folder + ".key").c_str());
  std::remove((folder + ".crt").c_str());
}

TEST(TlsParameters, ClientWithoutVerifierIsRefused) {
  const auto parameters = TlsParameters::client({});
  ASSERT_FALSE(parameters);
  EXPECT_EQ(parameters.error().domain, NetworkError::Domain::invalidArgument);
}

TEST(TlsListener, ReportsReadyOnAnEphemeralPortAndCancelledLast) {
  auto server = testing::LoopbackServer::make();
  ASSERT_TRUE(server);
  // Port 0 means "pick any free port" in a bind request, so a bound listener has to report some
  // other number.
  EXPECT_NE(server->port(), 0);
  std::vector<ListenerState::Kind> states;
  // The listener started inside make(); its ready report is still on the queue.
  server->listener().setStateHandler([&](const ListenerState& state) { states.push_back(state.kind); });
  ASSERT_TRUE(server->queue().runUntil([&] { return !states.empty(); }));
  server->listener().cancel();
  ASSERT_TRUE(server->queue().runUntil([&] { return states.size() == 2; }));
  // The condition can't become true, so this runs the queue for the full 30 ms. A stray report
  // after cancelled would land in states during that time and fail the comparison below.
  server->queue().runUntil([] { return false; }, std::chrono::milliseconds(30));
  EXPECT_EQ(states, (std::vector{ListenerState::Kind::ready, ListenerState::Kind::cancelled}));
}

TEST(TlsListener, SecondListenerOnATakenPortFailsWithAddressInUse) {
  auto server = testing::LoopbackServer::make();
  ASSERT_TRUE(server);
  TlsOptions options;
  options.identity = server->identity();
  // The first server is still alive and holds its port, so the bind conflict comes back from make
  // itself as a POSIX error, not later through a state handler.
  auto second = TlsListener::make(*TlsParameters::server(options), {"127.0.0.1", server->port()});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), NetworkError::posix(EADDRINUSE));
  // Port 0 can't be taken, which leaves the unparsable host as the cause. It is reported as a bad
  // argument rather than as a system error.
  auto badHost = TlsListener::make(*TlsParameters::server(options), {"not-an-address", 0});
  ASSERT_FALSE(badHost);
  EXPECT_EQ(badHost.error().domain, NetworkError::Domain::invalidArgument);
}

TEST(TlsListener, ConnectionsAcceptedAfterCancelAreNotHandedOut) {
  auto server = testing::LoopbackServer::make();
  ASSERT_TRUE(server);
  auto client = TlsConnection::makeClient(server->endpoint(), testing::acceptingClientParameters());
  // The client gets a queue of its own, so the count of two awaited below covers just the server's
  // work.
  testing::TestQueue clientQueue;
  client->start(clientQueue.executor());
  // The listener's ready report and the accepted connection are handed to the queue; cancel before
  // either runs.
  ASSERT_TRUE(server->queue().waitForPending(2));
  server->listener().cancel();
  // A null result after the 100 ms wait shows that the connection already queued before cancel was
  // dropped.
  EXPECT_EQ(server->accept(std::chrono::milliseconds(100)), nullptr);
}

}  // namespace
}  // namespace kelmora

// Guards the "--tls-acl-probe" diagnostic against touching the real identity, leaving probe residue
// that grows with every launch, and keeping its throwaway listener open after the handshake.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Mac/Security/SecurityNames.hpp"
#include "Mac/Security/TLSDiagnostics.hpp"
#include "Mac/Security/TLSIdentityManager.hpp"
#include "Platform/Keychain/Keychain.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

using Outcome = TLSIdentityManager::ProbeOutcome;

// The defaults stand for a probe that never reported: an outcome of ended and port 0 also fail the
// caller's expectations of handshakeCompleted, keyCreated or a usable port.
struct ProbeResult {
  Outcome outcome = Outcome::ended;
  std::uint16_t port = 0;
};

// Turns the probe's callback into a return value: the callback stores the outcome under the mutex
// and wakes this thread, which waits at most ten seconds for it.
ProbeResult runProbe(bool withListener) {
  std::mutex mutex;
  std::condition_variable finished;
  std::optional<ProbeResult> result;
  TLSIdentityManager::runBrandNewKeyACLProbe(withListener, [&](Outcome outcome, std::uint16_t port) {
    std::lock_guard lock(mutex);
    result = ProbeResult{outcome, port};
    // Notified while the mutex is held, so the waiting thread cannot see the result, return and
    // destroy the condition variable before this call is done with it.
    finished.notify_all();
  });
  // Locked only after the probe was started: a callback that ran inside that call, on this same
  // thread, could not take the mutex otherwise. The predicate below covers a result that is
  // already there.
  std::unique_lock lock(mutex);
  EXPECT_TRUE(finished.wait_for(lock, std::chrono::seconds(10), [&] { return result.has_value(); }));
  return result.value_or(ProbeResult{});
}

bool refusesConnections(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
  ::close(fd);
  return refused;
}

TEST(TLSACLProbe, HandshakesOnLoopbackThenClosesAndLeavesOneProbePairAndTheRealIdentity) {
  test::XdgSandbox sandbox;
  const auto real = TLSIdentityManager::loadOrCreate().value();
  auto keychain = Keychain::standard();

  // Two launches, because one cannot show residue: a probe that added a pair instead of replacing
  // the last one would leave two keys and two certificates here.
  for (int launch = 0; launch < 2; ++launch) {
    const auto result = runProbe(true);
    EXPECT_EQ(result.outcome, Outcome::handshakeCompleted);
    // Port 0 is no listener's port, so a failed connection to it would say nothing about closing.
    ASSERT_NE(result.port, 0);
    // The listener is closed asynchronously by the network thread; give it a bounded number of tries.
    bool closed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Tries at least once and looks at the clock only after a connection that still succeeded, so
    // closed holds the answer of the last try.
    while (!(closed = refusesConnections(result.port)) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    EXPECT_TRUE(closed);
  }
  EXPECT_EQ(keychain.items(KeychainItemClass::privateKey, SecurityNames::probeKeyTag)->size(), 1u);
  EXPECT_EQ(keychain.items(KeychainItemClass::certificate, SecurityNames::probeIdentityLabel)->size(), 1u);
  // The real identity was stored before the first probe, so the same fingerprint and certificate
  // show that neither launch replaced it.
  const auto after = TLSIdentityManager::loadOrCreate().value();
  EXPECT_EQ(after.fingerprint, real.fingerprint);
  EXPECT_EQ(after.identity.certificate, real.identity.certificate);
}

TEST(TLSACLProbe, WithoutListenerOnlyReplacesTheProbeKey) {
  test::XdgSandbox sandbox;
  // Run twice for the same reason as above: the single key counted below means the second run
  // removed the first run's key.
  EXPECT_EQ(runProbe(false).outcome, Outcome::keyCreated);
  EXPECT_EQ(runProbe(false).outcome, Outcome::keyCreated);
  auto keychain = Keychain::standard();
  EXPECT_EQ(keychain.items(KeychainItemClass::privateKey, SecurityNames::probeKeyTag)->size(), 1u);
  EXPECT_TRUE(keychain.items(KeychainItemClass::certificate, SecurityNames::probeIdentityLabel)->empty());
  // The real identity is neither created nor touched by the probe.
  EXPECT_TRUE(keychain.items(KeychainItemClass::privateKey, SecurityNames::keyTag)->empty());
}

TEST(TLSDiagnostics, LaunchArguments) {
  const std::vector<std::string> probe{"kelmora", "--tls-acl-probe"};
  const std::vector<std::string> spike{"kelmora", "--tls-spike"};
  // The argument must match as a whole; a value appended to it makes it an ordinary launch, which
  // keeps the single instance rule.
  const std::vector<std::string> plain{"kelmora", "--tls-acl-probe=1"};
  EXPECT_TRUE(TLSDiagnostics::requestsACLProbe(probe));
  EXPECT_FALSE(TLSDiagnostics::requestsACLProbe(spike));
  EXPECT_TRUE(TLSDiagnostics::skipsSingleInstanceRule(probe));
  EXPECT_TRUE(TLSDiagnostics::skipsSingleInstanceRule(spike));
  EXPECT_FALSE(TLSDiagnostics::skipsSingleInstanceRule(plain));
}

}  // namespace
}  // namespace kelmora

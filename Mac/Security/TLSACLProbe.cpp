// The throwaway-key probe behind "--tls-acl-probe". It never touches the real key, certificate, pairings
// or listener, and its listener is reachable from this computer only.

#include <memory>
#include <mutex>

#include "Mac/Security/KelmoraTLSParameters.hpp"
#include "Mac/Security/SecurityNames.hpp"
#include "Mac/Security/SelfSignedCertificate.hpp"
#include "Mac/Security/TLSIdentityManager.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Keychain/Keychain.hpp"
#include "Platform/Network/TlsListener.hpp"

namespace kelmora {

namespace {

constexpr std::string_view probeCommonName = "Kelmora ACL Probe";
constexpr int probeValidityYears = 1;

// The lambda keeps its own copy of the queue, so an executor built from a temporary queue stays
// usable after the call that made it.
CallbackExecutor executorOf(const DispatchQueue& queue) {
  return [queue](std::function<void()> work) { queue.async(std::move(work)); };
}

std::string queueLabel(std::string_view suffix) {
  return std::string(SecurityNames::reverseDomainIdentifier) + std::string(suffix);
}

// One probe run: its listener, the one connection it accepted and the loopback client. A later probe
// replaces the run before; a run ends (and closes everything) once the client's handshake ended.
struct ProbeRun : std::enable_shared_from_this<ProbeRun> {
  std::mutex mutex;
  std::shared_ptr<TlsListener> listener;
  std::shared_ptr<TlsConnection> serverConnection;
  std::shared_ptr<TlsConnection> client;
  // Moved out by the first finish(), so the outcome is reported at most once.
  std::function<void(TLSIdentityManager::ProbeOutcome, std::uint16_t)> onFinished;
  std::uint16_t port = 0;
  bool finished = false;

  // The first outcome wins. The callback is taken under the mutex but called after close() and
  // outside the lock: close() locks the same non-recursive mutex, and a callback may start another
  // probe without blocking on this one.
  void finish(TLSIdentityManager::ProbeOutcome outcome) {
    std::function<void(TLSIdentityManager::ProbeOutcome, std::uint16_t)> callback;
    std::uint16_t boundPort = 0;
    {
      std::lock_guard lock(mutex);
      if (finished) return;
      finished = true;
      callback = std::move(onFinished);
      boundPort = port;
    }
    close();
    if (callback) callback(outcome, boundPort);
  }

  // Moves the handles out under the lock and cancels them after releasing it, so a handler
  // triggered by a cancel can lock the mutex itself. The moves leave the members null, which makes
  // a second close() do nothing.
  void close() {
    std::shared_ptr<TlsListener> l;
    std::shared_ptr<TlsConnection> s;
    std::shared_ptr<TlsConnection> c;
    {
      std::lock_guard lock(mutex);
      l = std::move(listener);
      s = std::move(serverConnection);
      c = std::move(client);
    }
    if (l) l->cancel();
    if (s) s->cancel();
    if (c) c->cancel();
  }
};

std::mutex& currentRunMutex() {
  static std::mutex mutex;
  return mutex;
}
// Holds the run alive after runBrandNewKeyACLProbe() has returned, because the network handlers
// keep only weak pointers. Access it with currentRunMutex() held.
std::shared_ptr<ProbeRun>& currentRun() {
  static std::shared_ptr<ProbeRun> run;
  return run;
}

// Called from the listener's ready handler. The client's state decides the outcome of the probe;
// the trust callback ignores the fingerprint it receives.
void startProbeLoopbackClient(const std::shared_ptr<ProbeRun>& run, std::uint16_t port) {
  auto parameters =
      KelmoraTLS::clientParameters(KelmoraTLS::ProvisionalTrust{[](const KelmoraTLS::Fingerprint&) {}});
  if (!parameters) return run->finish(TLSIdentityManager::ProbeOutcome::ended);
  auto client = TlsConnection::makeClient(NetworkEndpoint{"127.0.0.1", port}, *parameters);
  // The run owns the client and the client owns this handler, so a strong pointer here would form
  // a cycle that keeps both alive.
  std::weak_ptr<ProbeRun> weak = run;
  client->setStateHandler([weak](const ConnectionState& state) {
    auto run = weak.lock();
    if (!run) return;
    switch (state.kind) {
      case ConnectionState::Kind::ready:
        run->finish(TLSIdentityManager::ProbeOutcome::handshakeCompleted);
        break;
      // Waiting ends the run as failure does, so a connection that cannot proceed does not leave
      // the probe open.
      case ConnectionState::Kind::waiting:
      case ConnectionState::Kind::failed:
        run->finish(TLSIdentityManager::ProbeOutcome::ended);
        break;
      default:
        break;
    }
  });
  {
    // Checking finished and storing the client under one lock leaves no gap: either a later
    // finish() finds the client and cancels it, or this code sees the finished run and does not
    // start it.
    std::lock_guard lock(run->mutex);
    if (run->finished) return;
    run->client = client;
  }
  client->start(executorOf(DispatchQueue::serial(queueLabel(".tls.acl-probe.client"))));
}

// False means that setup failed before the listener started and the caller must finish the run.
// After true, the handlers report the outcome.
bool startThrowawayProbeListener(const std::shared_ptr<ProbeRun>& run, const P256PrivateKey& key) {
  auto certificate = SelfSignedCertificate::make(key, key.publicPoint(), probeCommonName, probeValidityYears);
  if (!certificate) return false;
  // The listener below serves this certificate from memory; the keychain's copy is only what the probe
  // removes again.
  (void)Keychain::standard().add(KeychainItemClass::certificate, SecurityNames::probeIdentityLabel,
                                 *certificate);
  auto parameters = KelmoraTLS::serverParameters(TlsIdentity{key.pkcs8Der(), *certificate});
  if (!parameters) return false;
  // Port 0 lets the system pick a free port, which is read back from the listener below.
  auto listener = TlsListener::make(*parameters, NetworkEndpoint{"127.0.0.1", 0});
  if (!listener) return false;
  std::weak_ptr<ProbeRun> weak = run;
  const auto serverQueue = DispatchQueue::serial(queueLabel(".tls.acl-probe.server-conn"));
  (*listener)->setNewConnectionHandler([weak, serverQueue](std::shared_ptr<TlsConnection> connection) {
    auto run = weak.lock();
    if (!run) return connection->cancel();
    std::shared_ptr<TlsListener> listenerToClose;
    {
      std::lock_guard lock(run->mutex);
      // One handshake is all the probe needs; nobody else gets a second connection.
      if (run->finished || run->serverConnection) return connection->cancel();
      run->serverConnection = connection;
      // Taking the listener out of the run and cancelling it stops further accepts after the first
      // connection. The cancel waits until the lock is released.
      listenerToClose = std::move(run->listener);
    }
    if (listenerToClose) listenerToClose->cancel();
    connection->setStateHandler([](const ConnectionState&) {});
    connection->start(executorOf(serverQueue));
  });
  const std::uint16_t port = (*listener)->port();
  (*listener)->setStateHandler([weak, port](const ListenerState& state) {
    auto run = weak.lock();
    if (!run) return;
    if (state.kind == ListenerState::Kind::ready) {
      startProbeLoopbackClient(run, port);
    } else if (state.kind == ListenerState::Kind::failed) {
      run->finish(TLSIdentityManager::ProbeOutcome::ended);
    }
  });
  {
    // The listener and port must be stored before start(), since the ready handler may run at once
    // on its queue and finish() reports the stored port.
    std::lock_guard lock(run->mutex);
    run->listener = *listener;
    run->port = port;
  }
  (*listener)->start(executorOf(DispatchQueue::serial(queueLabel(".tls.acl-probe"))));
  return true;
}

}  // namespace

void TLSIdentityManager::runBrandNewKeyACLProbe(bool startThrowawayListener,
                                                std::function<void(ProbeOutcome, std::uint16_t)> onFinished) {
  auto run = std::make_shared<ProbeRun>();
  run->onFinished = std::move(onFinished);
  {
    std::lock_guard lock(currentRunMutex());
    if (currentRun()) currentRun()->close();
    currentRun() = run;
  }
  auto keychain = Keychain::standard();
  // Leftovers of an earlier probe, removed again by the next one; this probe uses only the items it adds
  // below.
  (void)keychain.removeAll(KeychainItemClass::privateKey, SecurityNames::probeKeyTag);
  (void)keychain.removeAll(KeychainItemClass::certificate, SecurityNames::probeIdentityLabel);
  if (!makePrivateKeyAccess()) return run->finish(ProbeOutcome::ended);
  auto key = P256PrivateKey::generate();
  if (!key) return run->finish(ProbeOutcome::ended);
  if (!keychain.add(KeychainItemClass::privateKey, SecurityNames::probeKeyTag, key->pkcs8Der())) {
    return run->finish(ProbeOutcome::ended);
  }
  // Without a listener the probe ends once the key is stored, and the callback receives keyCreated
  // with port 0 before this method returns.
  if (!startThrowawayListener) return run->finish(ProbeOutcome::keyCreated);
  if (!startThrowawayProbeListener(run, *key)) run->finish(ProbeOutcome::ended);
}

}  // namespace kelmora

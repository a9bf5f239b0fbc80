#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>

#include "Platform/Network/CallbackExecutor.hpp"
#include "Platform/Network/ConnectionState.hpp"
#include "Platform/Network/NetworkEndpoint.hpp"
#include "Platform/Network/NetworkError.hpp"
#include "Platform/Network/TlsConnection.hpp"
#include "Platform/Network/TlsParameters.hpp"

namespace kelmora {

// Accepts TCP connections on one address and hands each out as a `TlsConnection` that has not
// started: the receiver starts it on the queue of its choice, and the TLS handshake begins then.
//
// Callbacks run through the executor given to `start`. After `cancel` the only callback still
// delivered is the final `cancelled` state; connections accepted but not yet handed out are closed.
class TlsListener {
 public:
  using StateHandler = std::function<void(const ListenerState&)>;
  using ConnectionHandler = std::function<void(std::shared_ptr<TlsConnection>)>;

  // Binds at once (address reuse allowed). `address.port` 0 takes an ephemeral port; an empty host
  // listens on every address, IPv6 and IPv4 (IPv4 only where the machine has no IPv6). Fails with
  // the POSIX error of the bind (EADDRINUSE, EADDRNOTAVAIL …) or `invalidArgument` for a bad host.
  static std::expected<std::shared_ptr<TlsListener>, NetworkError> make(TlsParameters parameters,
                                                                        NetworkEndpoint address);

  ~TlsListener();
  TlsListener(const TlsListener&) = delete;
  TlsListener& operator=(const TlsListener&) = delete;

  void setStateHandler(StateHandler handler);
  void setNewConnectionHandler(ConnectionHandler handler);

  // Starts accepting and reports `ready`. Only the first call has an effect.
  void start(CallbackExecutor executor);

  // Stops accepting; reports `cancelled` as the last callback. Any thread.
  void cancel();

  // The bound port (the chosen one when 0 was asked for).
  std::uint16_t port() const;

  struct Impl;

 private:
  explicit TlsListener(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace kelmora

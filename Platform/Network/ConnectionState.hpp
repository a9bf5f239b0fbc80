#pragma once

#include <optional>

#include "Platform/Network/NetworkError.hpp"

namespace kelmora {

// The life of one connection. `setup` before start; `preparing` while TCP connects and TLS shakes
// hands; `ready` once the handshake completed; `waiting` when TCP could not connect (the error says
// why; the connection stays there until restarted or cancelled); `failed` when the handshake or the
// stream broke (terminal); `cancelled` after cancel (terminal, always the last state reported).
struct ConnectionState {
  enum class Kind { setup, preparing, ready, waiting, failed, cancelled };

  Kind kind = Kind::setup;
  std::optional<NetworkError> error;  // set for `waiting` and `failed`

  static ConnectionState of(Kind kind) { return {kind, std::nullopt}; }
  static ConnectionState failed(NetworkError error) { return {Kind::failed, std::move(error)}; }
  static ConnectionState waiting(NetworkError error) { return {Kind::waiting, std::move(error)}; }

  friend bool operator==(const ConnectionState&, const ConnectionState&) = default;
};

// The life of a listener: `ready` once it accepts, `failed` when accepting broke (terminal),
// `cancelled` after cancel (terminal, the last state reported).
struct ListenerState {
  enum class Kind { setup, ready, failed, cancelled };

  Kind kind = Kind::setup;
  std::optional<NetworkError> error;  // set for `failed`

  friend bool operator==(const ListenerState&, const ListenerState&) = default;
};

}  // namespace kelmora

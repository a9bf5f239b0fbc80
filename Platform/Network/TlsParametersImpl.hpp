#pragma once

// Internal to Platform/Network: what a `TlsParameters` object holds.

#include <asio/ssl/context.hpp>
#include <chrono>

#include "Platform/Network/TlsParameters.hpp"

namespace kelmora {

struct TlsParameters::Impl {
  explicit Impl(asio::ssl::context::method method) : context(method) {}

  asio::ssl::context context;
  bool isServer = false;
  PeerVerifier verifyPeer;
  std::chrono::milliseconds handshakeTimeout{0};
};

}  // namespace kelmora

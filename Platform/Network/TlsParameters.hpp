#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Platform/Network/NetworkError.hpp"

namespace kelmora {

// A private key and its certificate, each as DER or PEM bytes (PEM is recognised by its armour).
// The bytes are parsed once by `TlsParameters::server`/`client` and not kept.
struct TlsIdentity {
  std::vector<std::uint8_t> privateKey;
  std::vector<std::uint8_t> certificate;
};

// Decides whether a peer may continue the handshake, given the DER bytes of its leaf certificate.
// No chain evaluation against certificate authorities takes place: trust is the caller's decision
// (provisional acceptance, a pinned key, first contact). Called once per handshake on the network
// thread while the handshake waits, so it must return quickly and must not wait for another queue.
using PeerVerifier = std::function<bool(std::span<const std::uint8_t> leafCertificateDer)>;

struct TlsOptions {
  // The certificate this end presents. Required for a server; a client presents it when asked.
  std::optional<TlsIdentity> identity;
  // Server: whether to ask the client for a certificate and require one. A client always requires
  // the server's certificate.
  bool requirePeerCertificate = false;
  // Required for a client and for a server that requires a peer certificate.
  PeerVerifier verifyPeer;
  // A connection whose TCP connect and TLS handshake take longer fails with ETIMEDOUT, so a peer that
  // never finishes its handshake cannot hold the connection open.
  std::chrono::milliseconds handshakeTimeout{std::chrono::seconds(30)};
};

// TLS 1.3-only parameters for a listener or a client connection (TLS 1.2 and older are refused in
// both directions), TCP with no delay. Immutable and cheap to copy; one object may serve many
// connections, which then share its identity and verifier.
class TlsParameters {
 public:
  // Fails with `invalidArgument` when the identity is missing or unreadable, or the key does not
  // match the certificate, or a required verifier is missing.
  static std::expected<TlsParameters, NetworkError> server(TlsOptions options);
  static std::expected<TlsParameters, NetworkError> client(TlsOptions options);

  struct Impl;
  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  explicit TlsParameters(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace kelmora

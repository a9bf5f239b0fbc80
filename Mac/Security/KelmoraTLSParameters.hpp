#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <variant>

#include "Platform/Network/TlsConnection.hpp"
#include "Platform/Network/TlsParameters.hpp"
#include "Shared/Pairing/KelmoraTLS.hpp"

// The link's TLS 1.3 parameter sets and the TLS facts of a ready connection, on the transport of
// Platform/Network. Trust is never based on certificate authorities: a peer is its key's fingerprint.
namespace kelmora::KelmoraTLS {

using FingerprintCallback = std::function<void(const Fingerprint&)>;

// Accept whatever key the peer presents and report its fingerprint (pairing decides trust later).
struct ProvisionalTrust {
  FingerprintCallback onPresentedFingerprint;
};
// Accept only the key with `expectedFingerprint`; on another, `onFingerprintMismatch` is called after
// `onPresentedFingerprint` and the handshake fails.
struct PinnedTrust {
  Fingerprint expectedFingerprint{};
  std::function<void()> onFingerprintMismatch;
  FingerprintCallback onPresentedFingerprint;
};
using ClientTrustPolicy = std::variant<ProvisionalTrust, PinnedTrust>;

// The fingerprint of the key in a DER leaf certificate; none when the key cannot be read.
std::optional<Fingerprint> certificateKeyFingerprint(std::span<const std::uint8_t> leafCertificateDer);

// The listener's parameters: presents `identity`, asks the peer for no certificate, TLS 1.3 only.
std::expected<TlsParameters, NetworkError> serverParameters(const TlsIdentity& identity);

// A client without identity whose verifier applies `trust`. The callbacks run on the network thread
// inside the handshake, synchronously before it goes on; they must return quickly.
std::expected<TlsParameters, NetworkError> clientParameters(ClientTrustPolicy trust);

// The client that sends to a phone: presents `identity` when asked and accepts the phone's key on
// first contact, reporting its fingerprint. A peer whose key cannot be read is refused.
std::expected<TlsParameters, NetworkError> iPhonePeerClientParameters(
    const TlsIdentity& identity, FingerprintCallback onPresentedFingerprint);
// The same client with the trust of a phone sent to before: `PinnedTrust` accepts only its pinned key.
std::expected<TlsParameters, NetworkError> iPhonePeerClientParameters(const TlsIdentity& identity,
                                                                      ClientTrustPolicy trust);

// The TLS facts of one connection, taken in one step once it is ready.
struct Snapshot {
  std::string sas;
  std::string tlsVersionDescription;
  std::int64_t exporterByteCount = 0;
  std::uint64_t deriveNanoseconds = 0;

  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

struct SnapshotError {
  enum class Kind { exporterNil, unexpectedLength, notReady, metadataMissing };
  Kind kind = Kind::notReady;
  std::string tlsVersion;      // exporterNil
  std::int64_t byteCount = 0;  // unexpectedLength

  std::string description() const;
  friend bool operator==(const SnapshotError&, const SnapshotError&) = default;
};

// "TLS 1.3" for 0x0304, "TLS 1.2" for 0x0303, "TLS other" otherwise.
std::string tlsVersionDescription(std::uint16_t protocolVersion);

// The exporter secret of the pairing code (32 bytes), or none when the connection is not ready.
std::optional<std::vector<std::uint8_t>> exportSecret(const TlsConnection& connection);

// The pairing code and TLS facts of `connection`. Any thread except inside a verifier. The code is a
// secret of this connection: callers show it, never log it.
std::expected<Snapshot, SnapshotError> snapshot(const TlsConnection& connection);
// The checks of `snapshot` after the exporter call, for an exporter output already in hand.
std::expected<Snapshot, SnapshotError> snapshotFromSecret(std::uint16_t protocolVersion,
                                                          std::span<const std::uint8_t> secret,
                                                          std::uint64_t deriveNanoseconds);

}  // namespace kelmora::KelmoraTLS

/*
 * Builds the TLS options for the listening and sending sides and reads the pairing digits from a
 * ready connection. Both client builders hand the peer's leaf certificate to one shared verifier,
 * which reduces it to a key fingerprint and lets the chosen trust policy decide. After the
 * handshake, `snapshot` checks the state, exports the secret and passes it to
 * `snapshotFromSecret`, which turns it into digits.
 */
#include "Mac/Security/KelmoraTLSParameters.hpp"

#include <chrono>

#include "Shared/Crypto/CertificatePublicKey.hpp"

namespace kelmora::KelmoraTLS {

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Applies a trust policy to the leaf certificate; no fingerprint refuses the peer without a callback.
bool verify(const ClientTrustPolicy& trust, std::span<const std::uint8_t> leaf) {
  // Computed before the policy is looked at, so even provisional trust refuses a certificate whose
  // key cannot be read.
  const auto fingerprint = certificateKeyFingerprint(leaf);
  if (!fingerprint) return false;
  return std::visit(
      [&](const auto& policy) -> bool {
        using Policy = std::decay_t<decltype(policy)>;
        // Reported before the decision, so under pinned trust the caller also learns the
        // fingerprint of a key that is then refused. The callbacks are optional, and calling an
        // empty `std::function` would throw, hence the tests.
        if (policy.onPresentedFingerprint) policy.onPresentedFingerprint(*fingerprint);
        if constexpr (std::is_same_v<Policy, ProvisionalTrust>) {
          return true;
        } else {
          const bool matches = fingerprintsEqual(*fingerprint, policy.expectedFingerprint);
          if (!matches && policy.onFingerprintMismatch) policy.onFingerprintMismatch();
          return matches;
        }
      },
      trust);
}

}  // namespace

std::optional<Fingerprint> certificateKeyFingerprint(std::span<const std::uint8_t> leafCertificateDer) {
  const auto key = certificatePublicKeyRepresentation(leafCertificateDer);
  if (!key) return std::nullopt;
  // The hash covers the key's representation and not the certificate, so a certificate issued anew
  // for the same key keeps its fingerprint.
  return publicKeyFingerprint(*key);
}

std::expected<TlsParameters, NetworkError> serverParameters(const TlsIdentity& identity) {
  TlsOptions options;
  options.identity = identity;
  options.requirePeerCertificate = false;
  return TlsParameters::server(std::move(options));
}

std::expected<TlsParameters, NetworkError> clientParameters(ClientTrustPolicy trust) {
  TlsOptions options;
  // The closure owns the policy, because the verifier runs during a handshake, after this function
  // has returned. Whatever the callbacks capture by reference must live at least as long.
  options.verifyPeer = [trust = std::move(trust)](std::span<const std::uint8_t> leaf) {
    return verify(trust, leaf);
  };
  return TlsParameters::client(std::move(options));
}

std::expected<TlsParameters, NetworkError> iPhonePeerClientParameters(
    const TlsIdentity& identity, FingerprintCallback onPresentedFingerprint) {
  // Wrapping the callback in `ProvisionalTrust` selects the overload that takes a policy, so both
  // forms share one setup.
  return iPhonePeerClientParameters(identity, ProvisionalTrust{std::move(onPresentedFingerprint)});
}

std::expected<TlsParameters, NetworkError> iPhonePeerClientParameters(const TlsIdentity& identity,
                                                                      ClientTrustPolicy trust) {
  TlsOptions options;
  // This is the one difference from `clientParameters`: the client has a certificate to present if
  // the phone asks for it.
  options.identity = identity;
  options.verifyPeer = [trust = std::move(trust)](std::span<const std::uint8_t> leaf) {
    return verify(trust, leaf);
  };
  return TlsParameters::client(std::move(options));
}

std::string SnapshotError::description() const {
  switch (kind) {
    case Kind::exporterNil:
      return "TLS exporter unavailable (" + tlsVersion + ")";
    case Kind::unexpectedLength:
      return "Unexpected exporter length " + std::to_string(byteCount);
    case Kind::notReady:
      return "Connection not ready";
    case Kind::metadataMissing:
      return "TLS metadata unavailable";
  }
  return "Connection not ready";
}

std::string tlsVersionDescription(std::uint16_t protocolVersion) {
  if (protocolVersion == 0x0304) return "TLS 1.3";
  if (protocolVersion == 0x0303) return "TLS 1.2";
  return "TLS other";
}

std::optional<std::vector<std::uint8_t>> exportSecret(const TlsConnection& connection) {
  // Both ends get the same secret only if they use the same label, context and length, so changing
  // one of these on one side alone makes the pairing digits differ.
  auto secret = connection.exportKeyingMaterial(pairingCodeExporterLabel, bytesOf(pairingCodeExporterContext),
                                                exporterByteCount);
  if (!secret) return std::nullopt;
  return std::move(*secret);
}

std::expected<Snapshot, SnapshotError> snapshotFromSecret(std::uint16_t protocolVersion,
                                                          std::span<const std::uint8_t> secret,
                                                          std::uint64_t deriveNanoseconds) {
  // The digits are derived only from a secret of the full length; an output of 16 bytes, for
  // example, ends as `unexpectedLength` with a byte count of 16.
  if (secret.size() != exporterByteCount) {
    return std::unexpected(
        SnapshotError{SnapshotError::Kind::unexpectedLength, {}, static_cast<std::int64_t>(secret.size())});
  }
  return Snapshot{sasDigits(secret), tlsVersionDescription(protocolVersion),
                  static_cast<std::int64_t>(exporterByteCount), deriveNanoseconds};
}

std::expected<Snapshot, SnapshotError> snapshot(const TlsConnection& connection) {
  if (connection.state().kind != ConnectionState::Kind::ready) {
    return std::unexpected(SnapshotError{SnapshotError::Kind::notReady, {}, 0});
  }
  const std::uint16_t version = connection.tlsProtocolVersion();
  // Version 0 stands for a connection that reports no TLS version. It is caught before the
  // exporter call, so it isn't described as "TLS other".
  if (version == 0) return std::unexpected(SnapshotError{SnapshotError::Kind::metadataMissing, {}, 0});
  // The two clock readings enclose only the exporter call, so the reported time leaves out the
  // derivation of the digits. A steady clock keeps the difference from going negative when the
  // system time is changed.
  const auto started = std::chrono::steady_clock::now();
  auto secret = exportSecret(connection);
  const auto finished = std::chrono::steady_clock::now();
  if (!secret) {
    return std::unexpected(
        SnapshotError{SnapshotError::Kind::exporterNil, tlsVersionDescription(version), 0});
  }
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(finished - started).count();
  return snapshotFromSecret(version, *secret, static_cast<std::uint64_t>(nanoseconds));
}

}  // namespace kelmora::KelmoraTLS

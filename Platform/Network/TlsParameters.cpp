/*
 * Turns a caller's `TlsOptions` into an OpenSSL context that speaks TLS 1.3 only and can serve
 * many connections. `server` and `client` differ only in the role they pass on: `makeImpl` creates
 * the context, and `configure` fills it with protocol limits, identity and peer check, stopping at
 * the first failure. During a handshake that checks the peer, OpenSSL calls back into
 * `verifyLeaf`, which asks the verifier stored beside the context.
 */
#include "Platform/Network/TlsParameters.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstring>
#include <string_view>

#include "Platform/Network/TlsParametersImpl.hpp"

namespace kelmora {

namespace {

// Searches the whole input, since PEM allows text ahead of the armour line. Whatever has no such
// line is parsed as DER.
bool isPem(const std::vector<std::uint8_t>& bytes) {
  constexpr std::string_view armour = "-----BEGIN";
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return text.find(armour) != std::string_view::npos;
}

// Never prompts on a terminal for the passphrase of an encrypted PEM key; such a key simply fails.
int refusePassphrase(char*, int, int, void*) {
  return 0;
}

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

std::unique_ptr<EVP_PKEY, KeyDeleter> readKey(const std::vector<std::uint8_t>& bytes) {
  if (isPem(bytes)) {
    // The BIO reads `bytes` in place without copying, so it must not outlive them; here it ends
    // with this block.
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    return std::unique_ptr<EVP_PKEY, KeyDeleter>(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, refusePassphrase, nullptr));
  }
  const unsigned char* cursor = bytes.data();
  return std::unique_ptr<EVP_PKEY, KeyDeleter>(
      d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(bytes.size())));
}

std::unique_ptr<X509, CertificateDeleter> readCertificate(const std::vector<std::uint8_t>& bytes) {
  if (isPem(bytes)) {
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    // Takes the first certificate only; further ones in the same PEM text are not read.
    return std::unique_ptr<X509, CertificateDeleter>(
        PEM_read_bio_X509(bio.get(), nullptr, refusePassphrase, nullptr));
  }
  const unsigned char* cursor = bytes.data();
  return std::unique_ptr<X509, CertificateDeleter>(
      d2i_X509(nullptr, &cursor, static_cast<long>(bytes.size())));
}

// Replaces OpenSSL's chain evaluation: the caller's verifier alone decides, from the leaf.
int verifyLeaf(X509_STORE_CTX* store, void* argument) {
  auto* impl = static_cast<TlsParameters::Impl*>(argument);
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  bool accepted = false;
  if (leaf != nullptr && impl->verifyPeer) {
    // The first `i2d_X509` only returns the encoded size; the second writes the bytes through
    // `cursor` and advances it.
    const int length = i2d_X509(leaf, nullptr);
    if (length > 0) {
      std::vector<std::uint8_t> der(static_cast<std::size_t>(length));
      unsigned char* cursor = der.data();
      i2d_X509(leaf, &cursor);
      // An exception must not unwind through OpenSSL's C frames, so a verifier that throws counts
      // as a refusal.
      try {
        accepted = impl->verifyPeer(der);
      } catch (...) {
        accepted = false;
      }
    }
  }
  // With no leaf, no verifier or a failed encoding, `accepted` is still false, so each of those
  // cases ends the handshake too.
  if (!accepted) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  X509_STORE_CTX_set_error(store, X509_V_OK);
  return 1;
}

std::expected<TlsParameters::Impl*, NetworkError> configure(TlsParameters::Impl& impl, TlsOptions& options) {
  SSL_CTX* context = impl.context.native_handle();
  if (SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION) != 1) {
    return std::unexpected(NetworkError::tls("TLS 1.3 unavailable"));
  }
  // Every connection makes a full handshake, so the peer's certificate is seen and judged every time.
  SSL_CTX_set_num_tickets(context, 0);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_mode(context, SSL_MODE_RELEASE_BUFFERS);

  if (options.identity) {
    auto key = readKey(options.identity->privateKey);
    if (!key) {
      return std::unexpected(NetworkError::invalidArgument("unreadable private key"));
    }
    auto certificate = readCertificate(options.identity->certificate);
    if (!certificate) {
      return std::unexpected(NetworkError::invalidArgument("unreadable certificate"));
    }
    if (SSL_CTX_use_certificate(context, certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, key.get()) != 1 || SSL_CTX_check_private_key(context) != 1) {
      return std::unexpected(NetworkError::invalidArgument("private key does not match the certificate"));
    }
  } else if (impl.isServer) {
    return std::unexpected(NetworkError::invalidArgument("a listener needs an identity"));
  }

  // A client always verifies the server. A server verifies only with `requirePeerCertificate`;
  // without it, a verifier in the options is ignored and no client certificate is requested.
  const bool verifies = !impl.isServer || options.requirePeerCertificate;
  if (verifies) {
    if (!options.verifyPeer) {
      return std::unexpected(NetworkError::invalidArgument("a peer verifier is required"));
    }
    impl.verifyPeer = std::move(options.verifyPeer);
    // On a server, `SSL_VERIFY_PEER` alone would let through a client that sends no certificate,
    // and the verifier would not be asked.
    const int mode = impl.isServer ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT : SSL_VERIFY_PEER;
    SSL_CTX_set_verify(context, mode, nullptr);
    // OpenSSL keeps the bare address of `impl`, so it must stay put and outlive the handshakes
    // that use it; a connection holds a shared pointer to it for that.
    SSL_CTX_set_cert_verify_callback(context, verifyLeaf, &impl);
  } else {
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  }
  impl.handshakeTimeout = options.handshakeTimeout;
  return &impl;
}

std::expected<std::shared_ptr<TlsParameters::Impl>, NetworkError> makeImpl(TlsOptions options, bool server) {
  std::shared_ptr<TlsParameters::Impl> impl;
  // The asio context's constructor throws, whereas callers here expect a returned error, so the
  // exception is turned into one.
  try {
    impl = std::make_shared<TlsParameters::Impl>(server ? asio::ssl::context::tls_server
                                                        : asio::ssl::context::tls_client);
  } catch (const std::exception& error) {
    return std::unexpected(NetworkError::tls(error.what()));
  }
  // Must precede `configure`, which reads the role to decide on identity and verification.
  impl->isServer = server;
  auto configured = configure(*impl, options);
  if (!configured) {
    return std::unexpected(configured.error());
  }
  return impl;
}

}  // namespace

std::expected<TlsParameters, NetworkError> TlsParameters::server(TlsOptions options) {
  auto impl = makeImpl(std::move(options), true);
  if (!impl) {
    return std::unexpected(impl.error());
  }
  return TlsParameters(std::move(*impl));
}

std::expected<TlsParameters, NetworkError> TlsParameters::client(TlsOptions options) {
  auto impl = makeImpl(std::move(options), false);
  if (!impl) {
    return std::unexpected(impl.error());
  }
  return TlsParameters(std::move(*impl));
}

}  // namespace kelmora

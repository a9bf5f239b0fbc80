#pragma once

// The fair ceiling of a TLS link in the benches: a plain blocking OpenSSL client and server over a
// loopback TCP connection in this process, TLS 1.3 with OpenSSL's default suites (what our transport
// negotiates too), the key and certificate of a bench identity, one thread reading on the server side
// while the caller writes. No queues, no callbacks, no copies out of the read buffer. Given a sink, the
// reader fills its 1 MiB buffer before handing it on, so a sink that writes files writes 1 MiB blocks.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <semaphore>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Network/TlsParameters.hpp"

namespace kelmora::bench {

// A P-256 key and a self-signed certificate, as OpenSSL objects and as the DER our transport takes.
struct BenchIdentity {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  TlsIdentity der;

  static BenchIdentity make(const char* commonName) {
    BenchIdentity id;
    id.key = EVP_EC_gen("P-256");
    id.certificate = X509_new();
    X509_set_version(id.certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(id.certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(id.certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(id.certificate), 24 * 60 * 60);
    X509_set_pubkey(id.certificate, id.key);
    X509_NAME* name = X509_get_subject_name(id.certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509_set_issuer_name(id.certificate, name);
    X509_sign(id.certificate, id.key, EVP_sha256());
    std::vector<std::uint8_t> key(static_cast<std::size_t>(i2d_PrivateKey(id.key, nullptr)));
    unsigned char* cursor = key.data();
    i2d_PrivateKey(id.key, &cursor);
    std::vector<std::uint8_t> certificate(static_cast<std::size_t>(i2d_X509(id.certificate, nullptr)));
    cursor = certificate.data();
    i2d_X509(id.certificate, &cursor);
    id.der = {std::move(key), std::move(certificate)};
    return id;
  }
};

// One connected pair. `transfer` writes `total` bytes from `bytes` in writes of `bytes.size()` and
// returns once the server side has read them all (and handed them to the sink, when there is one). Not
// thread-safe; one transfer at a time.
class PlainTlsPair {
 public:
  // Takes each full read buffer (the last of a transfer may be shorter) on the reading thread; false
  // counts as bytes lost.
  using Sink = std::function<bool(std::span<const unsigned char>)>;

  explicit PlainTlsPair(const BenchIdentity& server) {
    for (SSL_CTX* context : {serverContext_, clientContext_}) {
      SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
      SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION);
    }
    SSL_CTX_use_certificate(serverContext_, server.certificate);
    SSL_CTX_use_PrivateKey(serverContext_, server.key);
    SSL_CTX_set_verify(clientContext_, SSL_VERIFY_NONE, nullptr);

    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listening, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listening, 1) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("plain pair: cannot listen");
    }
    clientSocket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(clientSocket_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
      throw std::runtime_error("plain pair: cannot connect");
    }
    serverSocket_ = ::accept(listening, nullptr, nullptr);
    ::close(listening);
    const int one = 1;
    ::setsockopt(clientSocket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(serverSocket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    serverSsl_ = SSL_new(serverContext_);
    clientSsl_ = SSL_new(clientContext_);
    SSL_set_fd(serverSsl_, serverSocket_);
    SSL_set_fd(clientSsl_, clientSocket_);
    std::thread handshake([this] { SSL_accept(serverSsl_); });
    SSL_connect(clientSsl_);
    handshake.join();
    reader_ = std::thread([this] { readLoop(); });
  }

  ~PlainTlsPair() {
    stopping_ = true;
    start_.release();
    reader_.join();
    SSL_free(clientSsl_);
    SSL_free(serverSsl_);
    ::close(clientSocket_);
    ::close(serverSocket_);
    SSL_CTX_free(clientContext_);
    SSL_CTX_free(serverContext_);
  }
  PlainTlsPair(const PlainTlsPair&) = delete;
  PlainTlsPair& operator=(const PlainTlsPair&) = delete;

  // "TLSv1.3 TLS_AES_256_GCM_SHA384": what the pair negotiated, to print beside its figure.
  std::string negotiated() const {
    return std::string(SSL_get_version(clientSsl_)) + " " + SSL_get_cipher_name(clientSsl_);
  }

  bool transfer(const std::vector<std::uint8_t>& bytes, std::size_t total, Sink sink = {}) {
    return transferFrom(
        total,
        [&bytes](std::size_t left) {
          return std::span<const std::uint8_t>(bytes.data(), std::min(bytes.size(), left));
        },
        std::move(sink));
  }

  // As `transfer`, each write the block `next` gives for the bytes still `left` (empty: bytes lost), so a
  // sender can read what it writes from files as ours does.
  using Source = std::function<std::span<const std::uint8_t>(std::size_t left)>;
  bool transferFrom(std::size_t total, const Source& next, Sink sink = {}) {
    left_ = total;
    sink_ = std::move(sink);
    start_.release();
    bool wrote = true;
    for (std::size_t sent = 0; sent < total && wrote;) {
      const auto block = next(total - sent);
      const int count = static_cast<int>(std::min(block.size(), total - sent));
      wrote = count > 0 && SSL_write(clientSsl_, block.data(), count) == count;
      sent += static_cast<std::size_t>(count);
    }
    if (!wrote) {
      // The reader waits for bytes that will not come: end the stream so that it stops.
      ::shutdown(clientSocket_, SHUT_WR);
    }
    finished_.acquire();
    return wrote && readAll_;
  }

 private:
  void readLoop() {
    std::vector<unsigned char> buffer(1 << 20);
    for (;;) {
      start_.acquire();
      if (stopping_) return;
      std::size_t left = left_;
      bool sunk = true;
      while (left > 0 && sunk) {
        // Without a sink each read counts as it comes, as a reader that throws the bytes away would.
        const std::size_t block = sink_ ? std::min(left, buffer.size()) : 1;
        std::size_t filled = 0;
        while (filled < block) {
          const int count = SSL_read(serverSsl_, buffer.data() + filled,
                                     static_cast<int>(std::min(left, buffer.size()) - filled));
          if (count <= 0) break;
          filled += static_cast<std::size_t>(count);
        }
        if (filled == 0) break;
        left -= filled;
        if (sink_) sunk = sink_(std::span<const unsigned char>(buffer.data(), filled));
      }
      readAll_ = left == 0 && sunk;
      finished_.release();
    }
  }

  SSL_CTX* serverContext_ = SSL_CTX_new(TLS_server_method());
  SSL_CTX* clientContext_ = SSL_CTX_new(TLS_client_method());
  int clientSocket_ = -1;
  int serverSocket_ = -1;
  SSL* serverSsl_ = nullptr;
  SSL* clientSsl_ = nullptr;
  std::thread reader_;
  std::binary_semaphore start_{0};
  std::binary_semaphore finished_{0};
  std::size_t left_ = 0;  // handed to the reader through the semaphore
  Sink sink_;             // the same
  bool readAll_ = false;  // handed back the same way
  bool stopping_ = false;
};

}  // namespace kelmora::bench

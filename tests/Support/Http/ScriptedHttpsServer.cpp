/*
 * Issues throwaway certificates and serves scripted answers over TLS, so that a real HTTPS client
 * can be tested on loopback. The authority signs a server identity that the constructor loads into
 * the TLS context before it starts the thread. That thread takes one connection at a time: it
 * reads a request, records it, picks an answer and closes. Tests queue answers and read the
 * records from their own threads, so both are shared under one mutex. A pipe carries the
 * destructor's stop signal to the thread wherever it waits in poll.
 */
#include "tests/Support/Http/ScriptedHttpsServer.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace kelmora::testing {

namespace {

void require(bool condition, const char* what) {
  if (!condition) throw std::runtime_error(std::string("scripted https server: ") + what);
}

// Encodes through a memory BIO, with the writer passed in so that keys and certificates share the
// code. The data pointer belongs to the BIO, so the bytes are copied before it is freed.
std::string pemOf(int (*write)(BIO*, void*), void* object) {
  BIO* bio = BIO_new(BIO_s_mem());
  require(bio != nullptr && write(bio, object) == 1, "PEM encoding");
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return pem;
}

int writeKey(BIO* bio, void* key) {
  return PEM_write_bio_PrivateKey(bio, static_cast<EVP_PKEY*>(key), nullptr, nullptr, 0, nullptr, nullptr);
}
int writeCertificate(BIO* bio, void* certificate) {
  return PEM_write_bio_X509(bio, static_cast<X509*>(certificate));
}

// The value uses OpenSSL's configuration syntax, such as "critical,CA:TRUE". For the self-signed
// authority, certificate and issuer are the same object. X509_add_ext stores a copy, which is why
// the extension is freed here.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  require(extension != nullptr, "certificate extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// Returns an unsigned certificate that the caller owns and must still give an issuer, extensions
// and a signature, the signature last because it covers the rest. Version 2 is the encoded form of
// X.509 v3, which extensions require. Validity starts 60 seconds in the past to allow for small
// clock differences and ends a day from now.
X509* newCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
  X509* certificate = X509_new();
  require(certificate != nullptr, "certificate allocation");
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 60 * 60);
  X509_set_pubkey(certificate, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  return certificate;
}

// Blocks without a timeout until fd has something to report; false means stop, or that poll
// failed. The stop pipe is checked first, so it wins when both are ready. Any event on fd counts,
// including a hang-up, because the read that follows then reports the end.
bool waitReadable(int fd, int stopFd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  while (true) {
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (fds[1].revents & POLLIN)) return false;
    if (fds[0].revents) return true;
  }
}

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values, which a plain char above 127 can be, hence the cast
  // to unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

struct TestCertificateAuthority::Impl {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  ~Impl() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

// The default name is written to ca.crt and any other name to other-ca.crt, so a trusted and an
// untrusted authority can share one folder.
TestCertificateAuthority::TestCertificateAuthority(const std::filesystem::path& folder,
                                                   const std::string& name)
    : impl_(std::make_unique<Impl>()),
      caFile_(folder / (name == "Kelmora Test CA" ? "ca.crt" : "other-ca.crt")) {
  impl_->key = EVP_EC_gen("P-256");
  require(impl_->key != nullptr, "CA key");
  impl_->certificate = newCertificate(impl_->key, name, 1);
  // Issuer equals subject and the key signs its own certificate, which makes this a root.
  X509_set_issuer_name(impl_->certificate, X509_get_subject_name(impl_->certificate));
  addExtension(impl_->certificate, impl_->certificate, NID_basic_constraints, "critical,CA:TRUE");
  addExtension(impl_->certificate, impl_->certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
  require(X509_sign(impl_->certificate, impl_->key, EVP_sha256()) > 0, "CA signing");
  std::ofstream(caFile_) << pemOf(writeCertificate, impl_->certificate);
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

TestCertificateAuthority::Issued TestCertificateAuthority::issue(
    const std::vector<std::string>& subjectAltNames) const {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  require(key != nullptr, "server key");
  X509* certificate = newCertificate(key, "scripted server", 2);
  X509_set_issuer_name(certificate, X509_get_subject_name(impl_->certificate));
  std::string names;
  for (const std::string& name : subjectAltNames) names += (names.empty() ? "" : ",") + name;
  addExtension(certificate, impl_->certificate, NID_subject_alt_name, names);
  addExtension(certificate, impl_->certificate, NID_basic_constraints, "critical,CA:FALSE");
  addExtension(certificate, impl_->certificate, NID_ext_key_usage, "serverAuth");
  require(X509_sign(certificate, impl_->key, EVP_sha256()) > 0, "server signing");
  Issued issued{pemOf(writeKey, key), pemOf(writeCertificate, certificate)};
  X509_free(certificate);
  EVP_PKEY_free(key);
  return issued;
}

// Names are compared in lower case, so "content-type" finds "Content-Type"; nullopt tells a
// missing header from an empty one.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (lower(key) == lower(name)) return value;
  return std::nullopt;
}

struct ScriptedHttpsServer::Tls {
  SSL_CTX* context = nullptr;
  ~Tls() { SSL_CTX_free(context); }
};

ScriptedHttpsServer::ScriptedHttpsServer(const TestCertificateAuthority& authority,
                                         const std::vector<std::string>& subjectAltNames)
    : tls_(std::make_unique<Tls>()) {
  const auto issued = authority.issue(subjectAltNames);
  tls_->context = SSL_CTX_new(TLS_server_method());
  require(tls_->context != nullptr, "TLS context");
  BIO* keyBio = BIO_new_mem_buf(issued.keyPem.data(), static_cast<int>(issued.keyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  BIO_free(keyBio);
  BIO* certificateBio =
      BIO_new_mem_buf(issued.certificatePem.data(), static_cast<int>(issued.certificatePem.size()));
  X509* certificate = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
  BIO_free(certificateBio);
  // The context takes its own references to the key and the certificate, so the local ones can be
  // freed below.
  require(key && certificate && SSL_CTX_use_certificate(tls_->context, certificate) == 1 &&
              SSL_CTX_use_PrivateKey(tls_->context, key) == 1,
          "server identity");
  X509_free(certificate);
  EVP_PKEY_free(key);

  // A client that hangs up mid-answer must not kill the test process.
  ::signal(SIGPIPE, SIG_IGN);
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  require(listener_ >= 0, "socket");
  // The port stays zero, which lets the kernel choose a free one; getsockname reads it back after
  // the bind.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  require(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
  require(::listen(listener_, 16) == 0, "listen");
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  require(::pipe2(stopPipe_, O_CLOEXEC) == 0, "pipe");
  // Started last, because run uses the listener, the pipe and the TLS context at once.
  thread_ = std::thread([this] { run(); });
}

// The stop byte is never read out, so the pipe stays readable and ends the wait in serve as well
// as the next one in run. The descriptors are closed only after the join, when the thread can no
// longer use them.
ScriptedHttpsServer::~ScriptedHttpsServer() {
  const char stop = 1;
  [[maybe_unused]] const auto written = ::write(stopPipe_[1], &stop, 1);
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

std::string ScriptedHttpsServer::baseURL(const std::string& host) const {
  return "https://" + host + ":" + std::to_string(port_);
}

void ScriptedHttpsServer::enqueue(ScriptedAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

void ScriptedHttpsServer::setDefaultAnswer(ScriptedAnswer answer) {
  std::lock_guard lock(mutex_);
  defaultAnswer_ = std::move(answer);
}

std::vector<RecordedRequest> ScriptedHttpsServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Connections are served one after another, so queued answers go out in the order in which
// requests are read. A connection is counted before its handshake, which is why a refused one
// still shows up in the count.
void ScriptedHttpsServer::run() {
  while (waitReadable(listener_, stopPipe_[0])) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ++connections_;
    serve(client);
    ::close(client);
  }
}

void ScriptedHttpsServer::serve(int client) {
  SSL* ssl = SSL_new(tls_->context);
  SSL_set_fd(ssl, client);
  // Every way out of serve passes through here. Clearing the error queue keeps a failed handshake
  // from colouring later OpenSSL calls on this thread.
  auto finish = [&] {
    SSL_free(ssl);
    ERR_clear_error();
  };
  if (SSL_accept(ssl) != 1) return finish();
  std::string data;
  char buffer[16384];
  auto readMore = [&]() -> bool {
    // Bytes that OpenSSL has already decrypted no longer show on the socket, so polling with some
    // pending could wait for data that is already here.
    if (SSL_pending(ssl) == 0 && !waitReadable(client, stopPipe_[0])) return false;
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(n));
    return true;
  };
  std::size_t headerEnd;
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
    if (!readMore()) return finish();
  RecordedRequest request;
  std::size_t lineStart = 0;
  std::size_t lineEnd = data.find("\r\n");
  request.requestLine = data.substr(0, lineEnd);
  std::size_t contentLength = 0;
  // For "GET / HTTP/1.1\r\nA: b\r\n\r\n" the request line ends at 14 and headerEnd is 20. The one
  // header spans 16 to 20, and the next start, 22, ends the loop. Without headers headerEnd is 14,
  // and the first start, 16, already lies past it.
  for (lineStart = lineEnd + 2; lineStart < headerEnd; lineStart = lineEnd + 2) {
    lineEnd = data.find("\r\n", lineStart);
    const std::string line = data.substr(lineStart, lineEnd - lineStart);
    const std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
    // Only the one space a client writes after the colon: the rest is the value as sent.
    if (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (lower(name) == "content-length") contentLength = std::stoul(value);
    request.headers.emplace_back(std::move(name), std::move(value));
  }
  // The 4 skips the blank line's "\r\n\r\n": with headerEnd 20 and a length of 5, reading goes on
  // until 29 bytes are there. If the client stops early, the request is still recorded with the
  // body that came.
  while (data.size() < headerEnd + 4 + contentLength)
    if (!readMore()) break;
  request.body.assign(data.begin() + static_cast<std::ptrdiff_t>(headerEnd + 4), data.end());
  ScriptedAnswer answer;
  {
    // The request is recorded before the answer is sent, so a test whose client has its answer
    // finds the request in requests(). The lock is released before any further network traffic.
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
    if (answers_.empty()) {
      answer = defaultAnswer_;
    } else {
      answer = std::move(answers_.front());
      answers_.pop_front();
    }
  }
  if (answer.silent) {
    // Reads and drops input until the client closes or the server stops. Later connections wait in
    // the listen backlog meanwhile.
    while (readMore()) {
    }
    return finish();
  }
  std::string response =
      "HTTP/1.1 " + std::to_string(answer.status) + " " + reasonPhrase(answer.status) + "\r\n";
  for (const auto& [name, value] : answer.headers) response += name + ": " + value + "\r\n";
  // The length is taken from the body, so a script need not set it. "Connection: close" tells the
  // client not to reuse the connection, as serve handles a single request.
  response += "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
  response += answer.body;
  SSL_write(ssl, response.data(), static_cast<int>(response.size()));
  SSL_shutdown(ssl);
  finish();
}

// The kernel assigns the port at bind, and it has to be read back before the socket is closed.
// Since listen is never called, this socket accepts no connection.
std::uint16_t closedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace kelmora::testing

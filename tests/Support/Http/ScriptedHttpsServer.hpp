#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kelmora::testing {

// A certificate authority of a test's own: a P-256 key and a self-signed CA certificate, written as PEM
// into `folder` (ca.crt is what the client under test is told to trust). Throws std::runtime_error when
// OpenSSL fails.
class TestCertificateAuthority {
 public:
  explicit TestCertificateAuthority(const std::filesystem::path& folder,
                                    const std::string& name = "Kelmora Test CA");
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  const std::filesystem::path& caFile() const { return caFile_; }

  // A P-256 server key and a certificate signed by this authority for `subjectAltNames` ("IP:127.0.0.1",
  // "DNS:localhost"), both PEM.
  struct Issued {
    std::string keyPem;
    std::string certificatePem;
  };
  Issued issue(const std::vector<std::string>& subjectAltNames) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::filesystem::path caFile_;
};

// One request as the server read it off the wire.
struct RecordedRequest {
  std::string requestLine;  // "GET /kelmora/health HTTP/1.1"
  // Name and value as sent: the value is what follows the colon and one space.
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;

  // The first header of that name (case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
  std::string bodyText() const { return {body.begin(), body.end()}; }
};

// What the server answers to the next request.
struct ScriptedAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Read the request, then say nothing until the client gives up.
  bool silent = false;
};

// An HTTPS/1.1 server on 127.0.0.1 and an ephemeral port, on one thread of its own: it records every
// request (request line, headers, body by Content-Length) and answers each with the next scripted
// answer (the default answer when none is queued), closing the connection after it. A handshake the
// client refuses counts as a connection without request.
class ScriptedHttpsServer {
 public:
  ScriptedHttpsServer(const TestCertificateAuthority& authority,
                      const std::vector<std::string>& subjectAltNames = {"IP:127.0.0.1", "DNS:localhost"});
  ~ScriptedHttpsServer();
  ScriptedHttpsServer(const ScriptedHttpsServer&) = delete;
  ScriptedHttpsServer& operator=(const ScriptedHttpsServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string baseURL(const std::string& host = "127.0.0.1") const;

  void enqueue(ScriptedAnswer answer);
  void setDefaultAnswer(ScriptedAnswer answer);
  std::vector<RecordedRequest> requests() const;
  std::size_t connectionCount() const { return connections_.load(); }

 private:
  void run();
  void serve(int client);

  struct Tls;
  std::unique_ptr<Tls> tls_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<std::size_t> connections_{0};
  mutable std::mutex mutex_;
  std::deque<ScriptedAnswer> answers_;     // guarded by mutex_
  ScriptedAnswer defaultAnswer_;           // guarded by mutex_
  std::vector<RecordedRequest> requests_;  // guarded by mutex_
  std::thread thread_;
};

// A loopback port on which nothing listens (bound, then closed).
std::uint16_t closedLoopbackPort();

}  // namespace kelmora::testing

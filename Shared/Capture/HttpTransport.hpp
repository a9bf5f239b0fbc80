#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "Shared/Foundation/CancelFlag.hpp"

namespace kelmora {

struct HttpRequest {
  std::string method;  // "GET", "POST"
  std::string url;     // absolute https URL
  // Sent as given, in order, and nothing else but Host and Content-Length. Values are checked by the
  // caller: none holds CR, LF or NUL.
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
  // The whole exchange, connecting included.
  std::chrono::milliseconds timeout{10'000};
};

struct HttpResponse {
  std::int64_t status = 0;
  std::vector<std::uint8_t> body;
};

struct HttpTransportFailure {
  enum class Kind {
    timedOut,
    cancelled,
    tlsFailure,        // untrusted or mismatching certificate, handshake failure
    unreachable,       // name not found, connection refused or lost
    responseTooLarge,  // the answer body passed the transport's bound
    other,
  };
  Kind kind = Kind::other;
  // The HTTP library's own wording of the failure; never holds request headers or bodies.
  std::string description;
};

// One HTTPS exchange. Implementations verify the server's certificate and host name, never follow a
// redirect (a 3xx answer is returned like any other), keep no cookies, cache or connection state that
// outlives a call, and bound the answer body. `perform` is synchronous on the calling thread; a set
// `cancel` flag ends it soon with `cancelled`. Thread-safe: several calls may run at once.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  virtual std::expected<HttpResponse, HttpTransportFailure> perform(const HttpRequest& request,
                                                                    const CancelFlag* cancel) = 0;
};

}  // namespace kelmora

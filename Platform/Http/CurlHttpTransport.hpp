#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "Shared/Capture/HttpTransport.hpp"

namespace kelmora {

struct CurlHttpTransportOptions {
  // Certificates to trust instead of the system's store (tests give their own authority). Peer and host
  // verification stay on in every case; there is no switch to turn them off.
  std::optional<std::string> caFile;
  // Answers past this many body bytes end with responseTooLarge; a capture service's answers are small.
  std::size_t maxResponseBytes = 1024 * 1024;
};

// HttpTransport over libcurl: https only, TLS peer and host name verified, no redirect followed, no
// cookie engine, no connection reuse between calls, no "Expect: 100-continue", and no header but the
// request's own besides Host and Content-Length. Each call runs on the caller's thread with an easy
// handle of its own, so calls may run at once; a set cancel flag is seen within about a second.
class CurlHttpTransport final : public HttpTransport {
 public:
  explicit CurlHttpTransport(CurlHttpTransportOptions options = {});

  std::expected<HttpResponse, HttpTransportFailure> perform(const HttpRequest& request,
                                                            const CancelFlag* cancel) override;

 private:
  CurlHttpTransportOptions options_;
};

}  // namespace kelmora

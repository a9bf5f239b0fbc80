#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "Shared/Capture/CaptureURL.hpp"
#include "Shared/Capture/HttpTransport.hpp"
#include "Shared/Capture/KelmoraAPIClientError.hpp"
#include "Shared/Foundation/CancelFlag.hpp"

namespace kelmora {

namespace KelmoraAPIHealthContract {
inline constexpr std::string_view relativePath = "/kelmora/health";
inline constexpr std::string_view requiredService = "Kelmora API";
inline const std::set<std::string> supportedVersions = {"1.0"};
inline constexpr std::chrono::milliseconds requestTimeout{10'000};
}  // namespace KelmoraAPIHealthContract

struct KelmoraAPIHealthResponse {
  std::string status;
  std::string service;
  std::string version;
  bool uploadPermitted = false;  // "permissions": {"upload": …}
  bool operator==(const KelmoraAPIHealthResponse&) const = default;
};

struct KelmoraAPIHealthSuccess {
  KelmoraAPIHealthResponse response;
  std::int64_t responseTimeMilliseconds = 0;  // the HTTP exchange alone, monotonic, never negative
  bool operator==(const KelmoraAPIHealthSuccess&) const = default;
};

struct KelmoraAPIHelloResponse {
  std::string status;
  std::string message;
  std::string server;
  std::string apiVersion;
  bool operator==(const KelmoraAPIHelloResponse&) const = default;
};

struct KelmoraAPIHelloSuccess {
  KelmoraAPIHelloResponse response;
  std::int64_t responseTimeMilliseconds = 0;
  bool didBindServerIdentity = false;
  bool operator==(const KelmoraAPIHelloSuccess&) const = default;
};

namespace KelmoraAPIEndpointBuilder {
// `<base path>/kelmora/health` on the base endpoint's host (the path rule of the data QR code).
std::expected<CaptureURL, KelmoraAPIClientError> healthURL(const CaptureURL& baseEndpoint);
// `<base path without trailing "/">/hello`, user, host and port kept, query and fragment dropped.
std::expected<CaptureURL, KelmoraAPIClientError> helloURL(const CaptureURL& baseEndpoint);
}  // namespace KelmoraAPIEndpointBuilder

namespace KelmoraAPIHealthValidator {
// status "ok", service "Kelmora API", a supported version (each trimmed), upload permitted; the first
// failed rule's error.
std::expected<void, KelmoraAPIClientError> validate(const KelmoraAPIHealthResponse& response);
// The health body, or invalidJSON for an empty body, a missing key or a value of the wrong type.
std::expected<KelmoraAPIHealthResponse, KelmoraAPIClientError> decode(std::span<const std::uint8_t> body);
}  // namespace KelmoraAPIHealthValidator

// Checks that a capture service answers, is the right service, speaks a supported version and lets the
// credential upload. Holds no credential, endpoint or answer between calls. Calls are synchronous on
// the caller's thread (the owner runs them on a queue of its own); a set `cancel` ends one with
// `cancelled`. Thread-safe as far as the transport is. The transport must outlive the client.
class KelmoraAPIClient {
 public:
  explicit KelmoraAPIClient(HttpTransport& transport, std::chrono::milliseconds requestTimeout =
                                                          KelmoraAPIHealthContract::requestTimeout)
      : transport_(transport), requestTimeout_(requestTimeout) {}

  // missingCredential for a blank token and invalidEndpoint for an endpoint that is not https with a
  // host, both before any connection; redirects are never followed (httpRedirect).
  std::expected<KelmoraAPIHealthSuccess, KelmoraAPIClientError> healthCheck(
      const CaptureURL& baseEndpoint, std::string_view bearerToken, const CancelFlag* cancel = nullptr) const;

  // Only 200 passes the health check.
  static std::expected<void, KelmoraAPIClientError> mapHTTPStatus(std::int64_t status);
  // The error a transport failure stands for in the health check.
  static KelmoraAPIClientError mapTransportFailure(const HttpTransportFailure& failure);

 private:
  HttpTransport& transport_;
  std::chrono::milliseconds requestTimeout_;
};

// True when `value` may stand in an HTTP header: no CR, LF or NUL.
bool isSafeHeaderValue(std::string_view value);

}  // namespace kelmora

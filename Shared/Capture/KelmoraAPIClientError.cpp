#include "Shared/Capture/KelmoraAPIClientError.hpp"

#include <array>

namespace kelmora {

KelmoraAPIClientError KelmoraAPIClientError::withStatus(Kind kind, std::int64_t status) {
  KelmoraAPIClientError error(kind);
  error.status = status;
  return error;
}

KelmoraAPIClientError KelmoraAPIClientError::withText(Kind kind, std::string text) {
  KelmoraAPIClientError error(kind);
  error.text = std::move(text);
  return error;
}

KelmoraAPIClientError KelmoraAPIClientError::identityMismatch(std::string expected, std::string actual) {
  KelmoraAPIClientError error(Kind::serverIdentityMismatch);
  error.text = std::move(expected);
  error.actual = std::move(actual);
  return error;
}

std::string_view KelmoraAPIClientError::localizationKey() const {
  static constexpr std::array<std::string_view, 21> kKeys = {
      "api.health.error.server",           "api.health.error.http",
      "api.health.error.status_not_ok",    "api.health.error.unsupported_version",
      "api.health.error.wrong_service",    "api.hello.error.server_mismatch",
      "api.health.error.redirect",         "api.health.error.missing_credential",
      "api.health.error.invalid_endpoint", "api.health.error.unreachable",
      "api.health.error.timeout",          "api.health.error.tls",
      "api.health.error.unauthorized",     "api.health.error.forbidden",
      "api.health.error.not_found",        "api.health.error.rate_limited",
      "api.health.error.invalid_response", "api.health.error.invalid_response",
      "api.health.error.upload_denied",    "api.health.error.cancelled",
      "api.health.error.invalid_request",
  };
  return kKeys[static_cast<std::size_t>(kind)];
}

}  // namespace kelmora

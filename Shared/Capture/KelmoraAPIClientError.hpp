#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmora {

// Every failure of the capture service's client calls. Texts carried by a case come from the server's
// answer (never a credential); equality compares the case and its payload.
struct KelmoraAPIClientError {
  enum class Kind {
    httpServerError,         // status
    httpOther,               // status
    statusNotOK,             // text
    unsupportedAPIVersion,   // text
    wrongService,            // text
    serverIdentityMismatch,  // expected, actual
    httpRedirect,            // status
    missingCredential,
    invalidEndpoint,
    unreachable,
    timeout,
    tlsFailure,
    httpUnauthorized,
    httpForbidden,
    httpNotFound,
    httpTooManyRequests,
    invalidJSON,
    invalidResponse,
    uploadPermissionDenied,
    cancelled,
    // A credential or idempotency key holding CR, LF or NUL: it would break the request's headers, so
    // the request is refused before any connection.
    invalidRequest,
  };

  Kind kind;
  std::int64_t status = 0;
  std::string text;    // statusNotOK, unsupportedAPIVersion, wrongService; `expected` of a mismatch
  std::string actual;  // serverIdentityMismatch

  KelmoraAPIClientError(Kind k)
      : kind(k) {}  // NOLINT(google-explicit-constructor): plain cases read as values
  static KelmoraAPIClientError withStatus(Kind kind, std::int64_t status);
  static KelmoraAPIClientError withText(Kind kind, std::string text);
  static KelmoraAPIClientError identityMismatch(std::string expected, std::string actual);

  std::string_view localizationKey() const;

  bool operator==(const KelmoraAPIClientError&) const = default;
};

}  // namespace kelmora

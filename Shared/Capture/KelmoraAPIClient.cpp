#include "Shared/Capture/KelmoraAPIClient.hpp"

#include <nlohmann/json.hpp>

#include "Shared/Capture/APIPathSecurity.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

using Kind = KelmoraAPIClientError::Kind;

bool isSafeHeaderValue(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

namespace KelmoraAPIEndpointBuilder {

std::expected<CaptureURL, KelmoraAPIClientError> healthURL(const CaptureURL& baseEndpoint) {
  auto url = APIPathSecurity::resolveURL(baseEndpoint, KelmoraAPIHealthContract::relativePath);
  if (!url) return std::unexpected(Kind::invalidEndpoint);
  return std::move(*url);
}

std::expected<CaptureURL, KelmoraAPIClientError> helloURL(const CaptureURL& baseEndpoint) {
  if (baseEndpoint.scheme() != "https" || baseEndpoint.host().empty())
    return std::unexpected(Kind::invalidEndpoint);
  std::string path = baseEndpoint.path();
  while (!path.empty() && path.back() == '/') path.pop_back();
  path += "/hello";
  std::string text = "https://";
  if (baseEndpoint.user()) {
    text += *baseEndpoint.user();
    if (baseEndpoint.password()) text += ":" + *baseEndpoint.password();
    text += "@";
  }
  text += baseEndpoint.host();
  if (baseEndpoint.port()) text += ":" + std::to_string(*baseEndpoint.port());
  text += path;
  auto url = CaptureURL::parse(text);
  if (!url) return std::unexpected(Kind::invalidEndpoint);
  return std::move(*url);
}

}  // namespace KelmoraAPIEndpointBuilder

namespace KelmoraAPIHealthValidator {

std::expected<void, KelmoraAPIClientError> validate(const KelmoraAPIHealthResponse& response) {
  if (trimmingWhitespaceAndNewlines(response.status) != "ok")
    return std::unexpected(KelmoraAPIClientError::withText(Kind::statusNotOK, response.status));
  if (trimmingWhitespaceAndNewlines(response.service) != KelmoraAPIHealthContract::requiredService)
    return std::unexpected(KelmoraAPIClientError::withText(Kind::wrongService, response.service));
  if (!KelmoraAPIHealthContract::supportedVersions.contains(trimmingWhitespaceAndNewlines(response.version)))
    return std::unexpected(KelmoraAPIClientError::withText(Kind::unsupportedAPIVersion, response.version));
  if (!response.uploadPermitted) return std::unexpected(Kind::uploadPermissionDenied);
  return {};
}

std::expected<KelmoraAPIHealthResponse, KelmoraAPIClientError> decode(std::span<const std::uint8_t> body) {
  if (body.empty()) return std::unexpected(Kind::invalidJSON);
  auto document = parseJsonText(std::string(reinterpret_cast<const char*>(body.data()), body.size()));
  if (!document || !document->is_object()) return std::unexpected(Kind::invalidJSON);
  auto text = [&](const char* key) -> const std::string* {
    const auto it = document->find(key);
    return it != document->end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const std::string* status = text("status");
  const std::string* service = text("service");
  const std::string* version = text("version");
  const auto permissions = document->find("permissions");
  if (!status || !service || !version || permissions == document->end() || !permissions->is_object())
    return std::unexpected(Kind::invalidJSON);
  const auto upload = permissions->find("upload");
  if (upload == permissions->end() || !upload->is_boolean()) return std::unexpected(Kind::invalidJSON);
  return KelmoraAPIHealthResponse{*status, *service, *version, upload->get<bool>()};
}

}  // namespace KelmoraAPIHealthValidator

std::expected<void, KelmoraAPIClientError> KelmoraAPIClient::mapHTTPStatus(std::int64_t status) {
  if (status >= 300 && status <= 399)
    return std::unexpected(KelmoraAPIClientError::withStatus(Kind::httpRedirect, status));
  if (status == 200) return {};
  if (status == 401) return std::unexpected(Kind::httpUnauthorized);
  if (status == 403) return std::unexpected(Kind::httpForbidden);
  if (status == 404) return std::unexpected(Kind::httpNotFound);
  if (status == 429) return std::unexpected(Kind::httpTooManyRequests);
  if (status >= 500 && status <= 599)
    return std::unexpected(KelmoraAPIClientError::withStatus(Kind::httpServerError, status));
  return std::unexpected(KelmoraAPIClientError::withStatus(Kind::httpOther, status));
}

KelmoraAPIClientError KelmoraAPIClient::mapTransportFailure(const HttpTransportFailure& failure) {
  using FailureKind = HttpTransportFailure::Kind;
  switch (failure.kind) {
    case FailureKind::timedOut:
      return Kind::timeout;
    case FailureKind::cancelled:
      return Kind::cancelled;
    case FailureKind::tlsFailure:
      return Kind::tlsFailure;
    case FailureKind::unreachable:
      return Kind::unreachable;
    case FailureKind::responseTooLarge:
      return Kind::invalidResponse;
    case FailureKind::other:
      break;
  }
  const std::string description = lowercased(failure.description);
  for (const char* word : {"certificate", "ssl", "tls"})
    if (description.find(word) != std::string::npos) return Kind::tlsFailure;
  return Kind::unreachable;
}

std::expected<KelmoraAPIHealthSuccess, KelmoraAPIClientError> KelmoraAPIClient::healthCheck(
    const CaptureURL& baseEndpoint, std::string_view bearerToken, const CancelFlag* cancel) const {
  const std::string token = trimmingWhitespaceAndNewlines(bearerToken);
  if (token.empty()) return std::unexpected(Kind::missingCredential);
  if (!isSafeHeaderValue(token)) return std::unexpected(Kind::invalidRequest);
  auto url = KelmoraAPIEndpointBuilder::healthURL(baseEndpoint);
  if (!url) return std::unexpected(url.error());

  HttpRequest request;
  request.method = "GET";
  request.url = url->string();
  request.headers = {{"Authorization", "Bearer " + token}, {"Accept", "application/json"}};
  request.timeout = requestTimeout_;
  const auto started = std::chrono::steady_clock::now();
  auto response = transport_.perform(request, cancel);
  const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
  if (!response) return std::unexpected(mapTransportFailure(response.error()));
  if (auto status = mapHTTPStatus(response->status); !status) return std::unexpected(status.error());
  auto decoded = KelmoraAPIHealthValidator::decode(response->body);
  if (!decoded) return std::unexpected(decoded.error());
  if (auto valid = KelmoraAPIHealthValidator::validate(*decoded); !valid)
    return std::unexpected(valid.error());
  const auto milliseconds = static_cast<std::int64_t>(elapsed.count());
  return KelmoraAPIHealthSuccess{std::move(*decoded), milliseconds < 0 ? 0 : milliseconds};
}

}  // namespace kelmora

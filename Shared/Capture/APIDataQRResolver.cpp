/*
 * Finds the configured connection for a parsed code and joins its endpoint with the code's path
 * into the upload URL. Both resolve overloads end in the same chain of checks; the text overload
 * only parses first and passes on the parser's error.
 */
#include "Shared/Capture/APIDataQRResolver.hpp"

#include "Shared/Capture/APIDataQRParser.hpp"
#include "Shared/Capture/APIPathSecurity.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::APIDataQRResolver {

// The pointers refer into the caller's vector and become invalid when it is changed or destroyed,
// so a temporary list must not be passed.
std::vector<const APIConnectionRoutingInfo*> matchingConnections(
    std::string_view connectionId, const std::vector<APIConnectionRoutingInfo>& connections) {
  std::vector<const APIConnectionRoutingInfo*> matches;
  for (const APIConnectionRoutingInfo& connection : connections)
    if (connection.connectionId && equalsCaseInsensitive(*connection.connectionId, connectionId))
      matches.push_back(&connection);
  return matches;
}

std::expected<APIDataQRResolvedSession, APIDataQRError> resolve(
    const APIDataPayload& payload, const std::vector<APIConnectionRoutingInfo>& connections) {
  using Code = APIDataQRError::Code;
  const auto matches = matchingConnections(payload.connectionId, connections);
  // Counted before isEnabled is looked at, so one enabled and one disabled connection with the
  // same identifier are still duplicates.
  if (matches.size() > 1) return std::unexpected(Code::duplicateConnectionId);
  if (matches.empty()) return std::unexpected(Code::unknownConnection);
  const APIConnectionRoutingInfo& match = *matches.front();
  if (!match.isEnabled) return std::unexpected(Code::connectionDisabled);
  if (!APIPathSecurity::isPathAllowed(payload.path, match.allowedPathPrefixes))
    return std::unexpected(Code::insecurePath);
  auto url = APIPathSecurity::resolveURL(match.endpoint, payload.path);
  if (!url) return std::unexpected(url.error());
  // Payload and connection are copied into the session, so it does not depend on the caller's
  // list.
  return APIDataQRResolvedSession{payload, match, std::move(*url)};
}

std::expected<APIDataQRResolvedSession, APIDataQRError> resolve(
    std::string_view qrText, const std::vector<APIConnectionRoutingInfo>& connections) {
  auto payload = APIDataQRParser::parse(qrText);
  if (!payload) return std::unexpected(payload.error());
  return resolve(*payload, connections);
}

}  // namespace kelmora::APIDataQRResolver

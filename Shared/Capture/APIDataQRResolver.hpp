#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "Shared/Capture/APIDataPayload.hpp"
#include "Shared/Capture/APIDataQRError.hpp"
#include "Shared/Capture/CaptureURL.hpp"

namespace kelmora {

// A data QR code matched to the one configured connection it names, with its https upload address.
struct APIDataQRResolvedSession {
  APIDataPayload payload;
  APIConnectionRoutingInfo connection;
  CaptureURL uploadURL;
  bool operator==(const APIDataQRResolvedSession&) const = default;
};

// Matches a parsed code against the configured connections (identifiers compared without letter case):
// exactly one must carry it, be enabled and allow the path, and an https URL on its host must come out.
// The first failing rule's error is returned. Pure; any thread.
namespace APIDataQRResolver {

std::expected<APIDataQRResolvedSession, APIDataQRError> resolve(
    const APIDataPayload& payload, const std::vector<APIConnectionRoutingInfo>& connections);
// Parses `qrText` first (APIDataQRParser::parse).
std::expected<APIDataQRResolvedSession, APIDataQRError> resolve(
    std::string_view qrText, const std::vector<APIConnectionRoutingInfo>& connections);

// The connections whose identifier equals `connectionId` without regard to letter case, in list order.
std::vector<const APIConnectionRoutingInfo*> matchingConnections(
    std::string_view connectionId, const std::vector<APIConnectionRoutingInfo>& connections);

}  // namespace APIDataQRResolver

}  // namespace kelmora

#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Shared/Capture/APIDataPayload.hpp"
#include "Shared/Capture/APIDataQRError.hpp"
#include "Shared/Capture/CaptureURL.hpp"

namespace kelmora {

// What became of the connection a scanned code names.
struct APIDataQRDiagnosticConnectionStatus {
  enum class Kind {
    disabled,
    pathNotAllowed,
    urlComposeFailed,
    ready,
    notChecked,
    notApplicable,
    notFound,
    duplicate
  };
  Kind kind = Kind::notChecked;
  std::string name;                     // disabled, pathNotAllowed, urlComposeFailed, ready
  std::string endpointDisplay;          // the same four
  std::optional<CaptureURL> uploadURL;  // ready
  bool operator==(const APIDataQRDiagnosticConnectionStatus&) const = default;
};

struct APIDataQRDiagnosticReport {
  bool structureValid = false;
  bool connectionUsable = false;
  bool readyForCapture = false;
  std::optional<APIDataQRError> structureError;
  std::optional<APIDataQRError> connectionError;
  std::optional<APIDataPayload> payload;
  APIDataQRDiagnosticConnectionStatus connectionStatus;
  std::optional<std::string> kelmoraPrettyJSON;
  std::optional<std::string> dataPrettyJSON;
  std::optional<std::string> displayPrettyJSON;
  std::optional<std::string> inspectedConnectionId;
  std::optional<std::string> inspectedPath;

  bool hasDisplay() const { return payload && payload->display; }
  bool operator==(const APIDataQRDiagnosticReport&) const = default;
};

// Why a scanned data QR code can or cannot be used, as a report and as fixed plain-text lines. Runs the
// same parser and resolver as capture and keeps whatever it could still read. Pure; any thread.
namespace APIDataQRDiagnostics {

APIDataQRDiagnosticReport analyze(std::string_view qrText,
                                  const std::vector<APIConnectionRoutingInfo>& connections);
std::string plainTextSummary(const APIDataQRDiagnosticReport& report);
// Indented, one member per line, keys sorted; nothing for a value that cannot be written.
std::optional<std::string> prettyJSONObject(const nlohmann::json& value);
std::optional<std::string> prettyJSONData(std::span<const std::uint8_t> data);

}  // namespace APIDataQRDiagnostics

}  // namespace kelmora

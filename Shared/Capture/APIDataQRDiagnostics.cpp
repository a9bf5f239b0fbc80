/*
 * Builds a diagnostic report for a scanned code and renders it as text lines. analyze first reads
 * what it can from the raw JSON, then runs APIDataQRParser::parse, and only a payload that parses
 * goes on to APIDataQRResolver::resolve. A failure at either stage returns early with the fields
 * filled so far, so a refused code can still show its identifier, path and data. plainTextSummary
 * works from the finished report alone and repeats no checks.
 */
#include "Shared/Capture/APIDataQRDiagnostics.hpp"

#include <nlohmann/json.hpp>

#include "Shared/Capture/APIDataQRParser.hpp"
#include "Shared/Capture/APIDataQRResolver.hpp"
#include "Shared/Capture/APIPathSecurity.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::APIDataQRDiagnostics {

namespace {

using Status = APIDataQRDiagnosticConnectionStatus;
using Code = APIDataQRError::Code;

// For the kinds that name a connection but have no upload address; the ready status is built in
// analyze, where the resolved URL is at hand.
Status namedStatus(Status::Kind kind, const APIConnectionRoutingInfo& connection) {
  return {kind, connection.name, connection.endpoint.string(), std::nullopt};
}

// Turns the resolver's error into a status by matching the identifier again, because the error
// carries no connection. The pointers in matches refer into connections, and the strings are taken
// from there while it is alive.
Status classifyConnectionFailure(const APIDataQRError& error, const APIDataPayload& payload,
                                 const std::vector<APIConnectionRoutingInfo>& connections) {
  const auto matches = APIDataQRResolver::matchingConnections(payload.connectionId, connections);
  const APIConnectionRoutingInfo* first = matches.empty() ? nullptr : matches.front();
  switch (error.code) {
    case Code::unknownConnection:
      return {Status::Kind::notFound};
    case Code::connectionDisabled:
      return first ? namedStatus(Status::Kind::disabled, *first) : Status{Status::Kind::notFound};
    case Code::duplicateConnectionId:
      return {Status::Kind::duplicate};
    case Code::insecurePath:
      // The resolver gives insecurePath both for a path outside the allowed prefixes and for a URL
      // that could not be built. Running the prefix check again tells them apart: if the path is
      // allowed, the URL step must have failed.
      if (!first) return {Status::Kind::notFound};
      return namedStatus(APIPathSecurity::isPathAllowed(payload.path, first->allowedPathPrefixes)
                             ? Status::Kind::urlComposeFailed
                             : Status::Kind::pathNotAllowed,
                         *first);
    default:
      return first ? namedStatus(Status::Kind::urlComposeFailed, *first)
                   : Status{Status::Kind::notApplicable};
  }
}

}  // namespace

std::optional<std::string> prettyJSONObject(const nlohmann::json& value) {
  auto text = writeJsonText(value, JsonStyle::pretty);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::optional<std::string> prettyJSONData(std::span<const std::uint8_t> data) {
  // The bytes are copied into a string because the parser takes text. Bytes that do not parse give
  // nothing, as does a value that cannot be written back.
  auto value = parseJsonText(std::string(reinterpret_cast<const char*>(data.data()), data.size()));
  if (!value) return std::nullopt;
  return prettyJSONObject(*value);
}

APIDataQRDiagnosticReport analyze(std::string_view qrText,
                                  const std::vector<APIConnectionRoutingInfo>& connections) {
  APIDataQRDiagnosticReport report;
  const std::string trimmed = trimmingWhitespaceAndNewlines(qrText);
  // Ends with the same error the parser would give, before any JSON is read. The status is set
  // explicitly because its default is notChecked, not notApplicable.
  if (!isValidUtf8(trimmed)) {
    report.structureError = APIDataQRError(Code::invalidJSON);
    report.connectionStatus = {Status::Kind::notApplicable};
    return report;
  }
  // Best-effort reading ahead of the real parse: each member is taken only if it has the expected
  // type, and a wrong one is skipped without an error. The size test follows the parser's limit,
  // so text of 65,537 bytes is not read here either and leaves these fields empty.
  if (trimmed.size() <= APIDataQRParser::maxTextBytes) {
    if (auto document = parseJsonText(trimmed); document && document->is_object()) {
      const auto job = document->find("_kelmora");
      if (job != document->end() && job->is_object()) {
        report.kelmoraPrettyJSON = prettyJSONObject(*job);
        if (const auto id = job->find("connectionId"); id != job->end() && id->is_string())
          report.inspectedConnectionId = trimmingWhitespaceAndNewlines(id->get_ref<const std::string&>());
        if (const auto path = job->find("path"); path != job->end() && path->is_string())
          report.inspectedPath = path->get<std::string>();
        if (const auto data = job->find("data"); data != job->end() && data->is_object())
          report.dataPrettyJSON = prettyJSONObject(*data);
        if (const auto display = job->find("display"); display != job->end() && display->is_object())
          report.displayPrettyJSON = prettyJSONObject(*display);
      }
    }
  }
  // Decides validity independently of the reading above. On failure the inspected values stay as
  // they were written in the code, which is what shows the user the offending path or identifier.
  auto payload = APIDataQRParser::parse(trimmed);
  if (!payload) {
    report.structureError = payload.error();
    report.connectionStatus = {Status::Kind::notApplicable};
    return report;
  }
  report.structureValid = true;
  // From here the checked values replace the raw ones: a path written as "/a//b/" now shows as
  // "/a/b".
  report.inspectedConnectionId = payload->connectionId;
  report.inspectedPath = payload->path;
  const std::span<const std::uint8_t> dataBytes(
      reinterpret_cast<const std::uint8_t*>(payload->dataJSON.data()), payload->dataJSON.size());
  if (auto pretty = prettyJSONData(dataBytes)) report.dataPrettyJSON = std::move(pretty);
  // Cleared first because the parser drops a display it cannot decode without refusing the code.
  // Keeping the raw text would show a display that the payload does not have.
  report.displayPrettyJSON.reset();
  if (payload->display)
    if (auto value = encodeJsonValue(*payload->display)) report.displayPrettyJSON = prettyJSONObject(*value);
  report.payload = *payload;

  // Takes the parsed payload, so the text is not parsed a second time and any error from here
  // concerns the connection, not the structure.
  auto resolved = APIDataQRResolver::resolve(*payload, connections);
  if (!resolved) {
    report.connectionError = resolved.error();
    report.connectionStatus = classifyConnectionFailure(resolved.error(), *payload, connections);
    return report;
  }
  report.connectionUsable = true;
  report.readyForCapture = true;
  report.connectionStatus = {Status::Kind::ready, resolved->connection.name,
                             resolved->connection.endpoint.string(), resolved->uploadURL};
  return report;
}

std::string plainTextSummary(const APIDataQRDiagnosticReport& report) {
  std::vector<std::string> lines;
  // Readiness is tested first because a ready report is also structurally valid and would
  // otherwise get the second line.
  if (report.readyForCapture)
    lines.emplace_back("Result: ready for API capture");
  else if (report.structureValid)
    lines.emplace_back("Result: structure valid; connection not usable");
  else
    lines.emplace_back("Result: not usable");
  if (report.structureError)
    lines.push_back("Structure error: " + std::string(report.structureError->errorCode()));
  if (report.connectionError)
    lines.push_back("Connection error: " + std::string(report.connectionError->errorCode()));
  if (report.inspectedConnectionId) lines.push_back("connectionId: " + *report.inspectedConnectionId);
  const Status& status = report.connectionStatus;
  // Captures lines and status by reference and writes the three lines shared by the kinds that
  // carry a name and endpoint, keeping their order the same.
  auto named = [&](const char* statusLine) {
    lines.push_back("Connection: " + status.name);
    lines.emplace_back(statusLine);
    lines.push_back("Server: " + status.endpointDisplay);
  };
  switch (status.kind) {
    case Status::Kind::ready:
      named("Status: active");
      lines.push_back("Upload URL: " + (status.uploadURL ? status.uploadURL->string() : std::string()));
      break;
    case Status::Kind::disabled:
      named("Status: disabled");
      break;
    case Status::Kind::pathNotAllowed:
      named("Status: path not allowed");
      break;
    case Status::Kind::urlComposeFailed:
      named("Status: URL compose failed");
      break;
    case Status::Kind::notFound:
      lines.emplace_back("Connection: not found");
      break;
    case Status::Kind::duplicate:
      lines.emplace_back("Connection: duplicate connectionId");
      break;
    // These kinds add no connection line; the result and error lines above already tell why.
    case Status::Kind::notChecked:
    case Status::Kind::notApplicable:
      break;
  }
  if (report.inspectedPath) lines.push_back("path: " + *report.inspectedPath);
  // The payload is set only after a successful parse, so a refused code gets no maxPhotos line,
  // while its path can still appear above.
  if (report.payload)
    lines.push_back(report.payload->maxPhotos ? "maxPhotos: " + std::to_string(*report.payload->maxPhotos)
                                              : std::string("maxPhotos: null (unlimited)"));
  std::string text;
  // The break goes before each line but the first, so the text has no trailing newline.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\n";
    text += lines[i];
  }
  return text;
}

}  // namespace kelmora::APIDataQRDiagnostics

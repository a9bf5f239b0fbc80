#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Capture/CaptureURL.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The limits of the upload preparation, shared by the data QR code's default policy.
namespace APIUploadImageDefaults {
inline constexpr std::int64_t maxEdgePixels = 2048;
inline constexpr double jpegQuality = 0.85;
inline constexpr std::int64_t softTargetBytes = 1'000'000;
inline constexpr std::int64_t defaultHardMaxBytes = 5'000'000;
}  // namespace APIUploadImageDefaults

struct APIDataDisplayDetail {
  std::string label;
  std::string value;
  bool operator==(const APIDataDisplayDetail&) const = default;
};

// Texts a data QR code asks to show the photographer; JSON keys "title", "subtitle", "details".
struct APIDataDisplay {
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  std::optional<std::vector<APIDataDisplayDetail>> details;
  bool operator==(const APIDataDisplay&) const = default;
};

void to_json(nlohmann::json& j, const APIDataDisplayDetail& detail);
void from_json(const nlohmann::json& j, APIDataDisplayDetail& detail);
void to_json(nlohmann::json& j, const APIDataDisplay& display);
void from_json(const nlohmann::json& j, APIDataDisplay& display);

// How a job's images go up. `maxFileSizeMB` counts megabytes of 1,000,000 bytes; absent sets no limit.
struct APIDataImagePolicy {
  bool allowRaw = false;
  bool uploadOriginal = false;
  std::optional<double> maxFileSizeMB;

  // The policy of a code without an "image" key.
  static APIDataImagePolicy defaultPolicy() { return {false, false, 5.0}; }
  bool operator==(const APIDataImagePolicy&) const = default;
};

// A scanned and checked data QR code.
struct APIDataPayload {
  std::int64_t version = 1;
  std::string connectionId;               // trimmed, never empty
  std::string path;                       // normalised and percent-decoded by the path rule
  std::optional<std::int64_t> maxPhotos;  // absent: unlimited; else at least 1
  std::optional<APIDataDisplay> display;
  std::string dataJSON;  // the "data" object as compact JSON with sorted keys
  APIDataImagePolicy image;
  bool imageBlockPresent = false;

  bool isUnlimited() const { return !maxPhotos; }
  bool allowsAnotherCapture(std::int64_t taken) const { return !maxPhotos || taken < *maxPhotos; }
  bool operator==(const APIDataPayload&) const = default;
};

// One capture connection the user configured.
struct APIConnectionRoutingInfo {
  UUID id;
  std::optional<std::string> connectionId;  // a connection without one is never matched
  std::string name;
  CaptureURL endpoint;
  bool isEnabled = true;
  std::vector<std::string> allowedPathPrefixes;
  bool operator==(const APIConnectionRoutingInfo&) const = default;
};

}  // namespace kelmora

#pragma once

#include "Shared/Session/LiveShootingSession.hpp"

#include "Shared/Json/JsonInputText.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// The one reader of shooting files. A strict decode comes first; when it fails, crop entries that are
// not in the edge form (older origin/size crops and anything else) are dropped and the record is
// decoded once more. Pure: the lines it would log go to the caller's sink, which the store connects
// to its "ShootingDecode" logger.
namespace LiveShootingSessionDecoding {

inline constexpr std::string_view kLogCategory = "ShootingDecode";

enum class LogLevel { notice, error };
using LogSink = std::function<void(LogLevel level, const std::string& line)>;

struct Result {
  LiveShootingSession session;
  std::int64_t droppedLegacyCropEntries = 0;
  bool sanitizedIncompatibleCrops = false;  // decoded from repaired data, even when nothing was dropped
  bool operator==(const Result&) const = default;
};

enum class DecodeErrorKind {
  invalidJSON,     // the bytes are not JSON
  notAJSONObject,  // valid JSON whose top level is not an object
  stillUndecodableAfterCropSanitization,
};

struct DecodeError {
  DecodeErrorKind kind = DecodeErrorKind::invalidJSON;
  std::string message;  // the parser's description, or the case name
  bool operator==(const DecodeError&) const = default;
};

std::string_view caseName(DecodeErrorKind kind);

// Decodes the file's bytes. Logs "still undecodable" and "Dropped n legacy crop entries" lines to `log`
// (which may be empty). 64-bit integers keep their exact values through the repair.
std::expected<Result, DecodeError> decode(JsonInputText bytes, const LogSink& log = {});
// `decode`, with a failure logged as "shooting.json decode failed: <reason>" and given as none.
std::optional<Result> decodeIfPossible(JsonInputText bytes, const LogSink& log = {});

// Removes every "crops" entry that is not in edge form; an emptied map (or an empty one) is removed.
// Returns how many entries were removed.
std::int64_t stripIncompatibleCropEntries(nlohmann::json& object);
// An object whose left, top, right and bottom are numeric (numbers, or strings that parse wholly as one).
bool isAdobeNativeCropJSON(const nlohmann::json& value);
// An object not in edge form whose x, y, width and height are numeric.
bool isLegacyOriginSizeCropJSON(const nlohmann::json& value);

}  // namespace LiveShootingSessionDecoding

}  // namespace kelmora

/*
 * Checks the JSON of a data code rule by rule and fills an APIDataPayload, stopping at the first
 * rule that fails. parse trims the text, checks its UTF-8 and hands the bytes to parseData, which
 * tests the envelope, then the version, then the members one after another. The order of the
 * checks decides which error a code with several faults reports. The JSON conversions for the
 * display types are here too.
 */
#include "Shared/Capture/APIDataQRParser.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

#include "Shared/Capture/APIPathSecurity.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

// These conversion functions must stay in the namespace of their types, since nlohmann's library
// finds them by argument-dependent lookup.
void to_json(nlohmann::json& j, const APIDataDisplayDetail& detail) {
  JsonObjectWriter w(j);
  w.field("label", detail.label);
  w.field("value", detail.value);
}

void from_json(const nlohmann::json& j, APIDataDisplayDetail& detail) {
  JsonObjectReader r(j);
  r.required("label", detail.label);
  r.required("value", detail.value);
}

void to_json(nlohmann::json& j, const APIDataDisplay& display) {
  JsonObjectWriter w(j);
  w.optional("title", display.title);
  w.optional("subtitle", display.subtitle);
  w.optional("details", display.details);
}

void from_json(const nlohmann::json& j, APIDataDisplay& display) {
  JsonObjectReader r(j);
  r.optional("title", display.title);
  r.optional("subtitle", display.subtitle);
  r.optional("details", display.details);
}

namespace APIDataQRParser {

namespace {

using Code = APIDataQRError::Code;

// Tells a missing key (nullptr) from a key whose value is null (a pointer to a null value); the
// maxPhotos and image rules depend on that difference. The pointer refers into the object and
// lasts only as long as it does.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A JSON number (never a boolean) with an integral value that fits 64 bits.
std::optional<std::int64_t> integralNumber(const nlohmann::json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_integer()) {
    // The library stores large positive integers as unsigned; above INT64_MAX the conversion below
    // would wrap to a negative number.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      return std::nullopt;
    return value->get<std::int64_t>();
  }
  if (value->is_number_float()) {
    const double d = value->get<double>();
    // Accepts a number written as 3.0 and refuses 2.5. The bound of 9.2e18 lies just under 2^63
    // (about 9.223e18), so the cast that follows cannot overflow, which would be undefined
    // behaviour.
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<bool> jsonBool(const nlohmann::json* value) {
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

// Zero, negative and non-finite values give nothing, so a size limit that comes out of here is
// above zero.
std::optional<double> jsonPositiveNumber(const nlohmann::json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double d = value->get<double>();
  if (!std::isfinite(d) || d <= 0) return std::nullopt;
  return d;
}

}  // namespace

std::expected<APIDataImagePolicy, APIDataQRError> parseImagePolicy(const nlohmann::json* value) {
  // A missing key and an empty object differ: without "image" the default limit of 5 MB applies,
  // while {} starts from the policy below and has no limit.
  if (value == nullptr) return APIDataImagePolicy::defaultPolicy();
  if (!value->is_object()) return std::unexpected(Code::invalidImagePolicy);
  APIDataImagePolicy policy{false, false, std::nullopt};
  if (const nlohmann::json* allowRaw = member(*value, "allowRaw")) {
    auto flag = jsonBool(allowRaw);
    if (!flag) return std::unexpected(Code::invalidImagePolicy);
    policy.allowRaw = *flag;
  }
  if (const nlohmann::json* uploadOriginal = member(*value, "uploadOriginal")) {
    auto flag = jsonBool(uploadOriginal);
    if (!flag) return std::unexpected(Code::invalidImagePolicy);
    policy.uploadOriginal = *flag;
  }
  // An explicit null counts like a missing key and leaves the size unlimited. The two flags above
  // have no such exception, so null there is refused.
  if (const nlohmann::json* maxSize = member(*value, "maxFileSizeMB"); maxSize && !maxSize->is_null()) {
    auto megabytes = jsonPositiveNumber(maxSize);
    if (!megabytes) return std::unexpected(Code::invalidImagePolicy);
    policy.maxFileSizeMB = *megabytes;
  }
  return policy;
}

std::expected<APIDataPayload, APIDataQRError> parse(std::string_view text) {
  // Trimming comes before the size test in parseData, so surrounding white space does not count
  // towards the limit.
  const std::string trimmed = trimmingWhitespaceAndNewlines(text);
  if (!isValidUtf8(trimmed)) return std::unexpected(Code::invalidJSON);
  return parseData({reinterpret_cast<const std::uint8_t*>(trimmed.data()), trimmed.size()});
}

// Does no trimming or UTF-8 check of its own; those belong to parse.
std::expected<APIDataPayload, APIDataQRError> parseData(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > maxTextBytes) return std::unexpected(Code::invalidJSON);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto document = parseJsonText(std::string(text));
  // A setup envelope is refused for what it is, before any rule of the data code.
  if (document && document->is_object() && document->contains("_kelmoraSetup"))
    return std::unexpected(Code::setupQRNotAllowed);
  // Comes after the setup test, so text that is no JSON and JSON that is no object, such as an
  // array, both end here.
  if (!document || !document->is_object()) return std::unexpected(Code::invalidJSON);
  const nlohmann::json* job = member(*document, "_kelmora");
  if (document->empty() || job == nullptr) return std::unexpected(Code::missingKelmora);
  if (!job->is_object() || job->empty()) return std::unexpected(Code::emptyKelmora);

  // A version that is missing, a string or fractional becomes -1 and is reported as such; a
  // readable but unknown one, say 2, is reported with its own number. It is checked before the
  // other members because their rules hold for the supported version only.
  const std::int64_t version = integralNumber(member(*job, "version")).value_or(-1);
  if (version != supportedVersion) return std::unexpected(APIDataQRError::unsupportedVersion(version));

  APIDataPayload payload;
  const nlohmann::json* connectionId = member(*job, "connectionId");
  if (connectionId == nullptr || !connectionId->is_string())
    return std::unexpected(Code::missingConnectionId);
  payload.connectionId = trimmingWhitespaceAndNewlines(connectionId->get_ref<const std::string&>());
  // Tested after trimming, so an identifier of blanks counts as missing.
  if (payload.connectionId.empty()) return std::unexpected(Code::missingConnectionId);

  const nlohmann::json* path = member(*job, "path");
  if (path == nullptr || !path->is_string()) return std::unexpected(Code::missingPath);
  // The payload keeps the normalised result, not the text from the code; the validator's own error
  // is passed on, missingPath for blank text and insecurePath for a forbidden form.
  auto normalisedPath = APIPathSecurity::validateRelativeAPIPath(path->get_ref<const std::string&>());
  if (!normalisedPath) return std::unexpected(normalisedPath.error());
  payload.path = std::move(*normalisedPath);

  const nlohmann::json* maxPhotos = member(*job, "maxPhotos");
  // The key must be present even for an unlimited job, which is written as null. Leaving it out is
  // an error, so a forgotten limit is not taken for no limit. 0 and 2.5 are both refused as
  // invalid.
  if (maxPhotos == nullptr) return std::unexpected(Code::missingMaxPhotos);
  if (!maxPhotos->is_null()) {
    const auto limit = integralNumber(maxPhotos);
    if (!limit || *limit < 1) return std::unexpected(Code::invalidMaxPhotos);
    payload.maxPhotos = *limit;
  }

  const nlohmann::json* data = member(*job, "data");
  if (data == nullptr) return std::unexpected(Code::missingData);
  if (!data->is_object()) return std::unexpected(Code::dataNotObject);
  auto dataJSON = writeJsonText(*data);
  // An object that cannot be written back as text is reported with the same code as a value of the
  // wrong type.
  if (!dataJSON) return std::unexpected(Code::dataNotObject);
  payload.dataJSON = std::move(*dataJSON);

  // Display texts are optional extras: a value of the wrong type or one that fails to decode is
  // dropped, and the code stays valid.
  if (const nlohmann::json* display = member(*job, "display"); display && display->is_object()) {
    auto decoded = decodeJsonValue<APIDataDisplay>(*display);
    if (decoded) payload.display = std::move(*decoded);
  }

  const nlohmann::json* image = member(*job, "image");
  // Records that the key was there, since the policy alone cannot tell a block that spells out the
  // default values from no block at all. A null value counts as present and is then refused for
  // not being an object.
  payload.imageBlockPresent = image != nullptr;
  auto policy = parseImagePolicy(image);
  if (!policy) return std::unexpected(policy.error());
  payload.image = *policy;
  return payload;
}

}  // namespace APIDataQRParser

}  // namespace kelmora

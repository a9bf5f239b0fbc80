/*
 * Turns a kept record's text into a JSON object and back, refusing other kinds both ways.
 */
#include "Shared/Session/OpaqueJsonRecord.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

void to_json(nlohmann::json& j, const OpaqueJsonRecord& record) {
  auto parsed = parseJsonText(record.compactText);
  // The text is a public member that can hold anything, so it is parsed and checked before
  // writing.
  if (!parsed || !parsed->is_object()) {
    throw JsonEncodeError(JsonErrorKind::invalidValue, "kept record is not a JSON object");
  }
  j = std::move(*parsed);
}

void from_json(const nlohmann::json& j, OpaqueJsonRecord& record) {
  if (!j.is_object()) json_detail::throwWrongKind(j, "an object");
  auto text = writeJsonText(j);
  if (!text) throw JsonDecodeError(text.error().kind, text.error().message);
  record.compactText = std::move(*text);
}

}  // namespace kelmora

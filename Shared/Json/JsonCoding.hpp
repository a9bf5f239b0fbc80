#pragma once

// Everything a record's to_json/from_json needs, in one include. Include this header only from .cpp
// files: it pulls in <nlohmann/json.hpp>. Record headers include <nlohmann/json_fwd.hpp> and declare
//
//   void to_json(nlohmann::json& j, const Photo& photo);
//   void from_json(const nlohmann::json& j, Photo& photo);
//
// and the .cpp defines them in a few lines:
//
//   void to_json(nlohmann::json& j, const Photo& p) {
//     JsonObjectWriter w(j);
//     w.field("id", p.id);
//     w.optional("caption", p.caption);  // absent optionals are left out
//   }
//   void from_json(const nlohmann::json& j, Photo& p) {
//     JsonObjectReader r(j);
//     r.required("id", p.id);            // missing or null -> JsonDecodeError(missingKey, "id")
//     r.optional("caption", p.caption);  // null reads as absent
//   }
//
// Decoding is strict: a value of the wrong JSON kind, an integer that does not fit its type or is not
// integral, unknown enum text all throw JsonDecodeError carrying the key path. Unknown keys are ignored.
// Encoding refuses non-finite numbers with JsonEncodeError. The top-level entry points (decodeJson,
// encodeJson) return std::expected and never throw these.

#include "Shared/Json/JsonCoder.hpp"
#include "Shared/Json/JsonContainerCoders.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Json/JsonEnum.hpp"
#include "Shared/Json/JsonEnumCoding.hpp"
#include "Shared/Json/JsonError.hpp"
#include "Shared/Json/JsonObjectReader.hpp"
#include "Shared/Json/JsonObjectWriter.hpp"

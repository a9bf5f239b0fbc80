#include "Shared/Link/MediaTransferPayloads.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

KELMORA_JSON_ENUM(MediaKind, mediaKindNames)

void to_json(nlohmann::json& j, const MediaHeaderPayload& v) {
  JsonObjectWriter w(j);
  w.field("assetID", v.assetID);
  w.field("filename", v.filename);
  w.field("kind", v.kind);
  w.field("createdAt", v.createdAt);
  w.field("byteCount", v.byteCount);
  w.optional("uti", v.uti);
  w.optional("subfolder", v.subfolder);
  w.optional("namePrefix", v.namePrefix);
  w.optional("sequenceNumber", v.sequenceNumber);
  w.optional("livePhotoPairID", v.livePhotoPairID);
  w.optional("destinationID", v.destinationID);
}

void from_json(const nlohmann::json& j, MediaHeaderPayload& v) {
  JsonObjectReader r(j);
  r.required("assetID", v.assetID);
  r.required("filename", v.filename);
  r.required("kind", v.kind);
  r.required("createdAt", v.createdAt);
  r.required("byteCount", v.byteCount);
  r.optional("uti", v.uti);
  r.optional("subfolder", v.subfolder);
  r.optional("namePrefix", v.namePrefix);
  r.optional("sequenceNumber", v.sequenceNumber);
  r.optional("livePhotoPairID", v.livePhotoPairID);
  r.optional("destinationID", v.destinationID);
}

void to_json(nlohmann::json& j, const TransferAckPayload& v) {
  JsonObjectWriter w(j);
  w.field("assetID", v.assetID);
  w.optional("savedPath", v.savedPath);
  w.optional("usedFallbackSaveDirectory", v.usedFallbackSaveDirectory);
  w.optional("effectiveSaveDirectoryPath", v.effectiveSaveDirectoryPath);
  w.optional("fallbackMessage", v.fallbackMessage);
}

void from_json(const nlohmann::json& j, TransferAckPayload& v) {
  JsonObjectReader r(j);
  r.required("assetID", v.assetID);
  r.optional("savedPath", v.savedPath);
  r.optional("usedFallbackSaveDirectory", v.usedFallbackSaveDirectory);
  r.optional("effectiveSaveDirectoryPath", v.effectiveSaveDirectoryPath);
  r.optional("fallbackMessage", v.fallbackMessage);
}

void to_json(nlohmann::json& j, const TransferNackPayload& v) {
  JsonObjectWriter w(j);
  w.field("assetID", v.assetID);
  w.field("reason", v.reason);
}

void from_json(const nlohmann::json& j, TransferNackPayload& v) {
  JsonObjectReader r(j);
  r.required("assetID", v.assetID);
  r.required("reason", v.reason);
}

}  // namespace kelmora

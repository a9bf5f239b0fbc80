/*
 * Holds the chunk arithmetic of the media phase and the JSON conversions of its five records. The
 * conversions nest: a manifest converts its items, and each item its components, through the pairs
 * defined here. They do not compare counts, sums or identifiers with each other; for a manifest,
 * IPhonePeerManifestValidator does that afterwards.
 */
#include "Shared/SendWire/IPhonePeerMediaManifest.hpp"

#include <algorithm>

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/SendWire/IPhonePeerTransferOfferLimits.hpp"

namespace kelmora {

std::vector<std::int64_t> iPhonePeerChunkLengths(std::int64_t byteCount) {
  std::vector<std::int64_t> lengths;
  // The lengths add up to `byteCount`: two full chunks and 5 bytes give three entries, the last
  // being 5. An exact multiple ends on 0 and adds no empty chunk, and after a short last chunk
  // `left` drops below 0, which also ends the loop.
  for (std::int64_t left = byteCount; left > 0; left -= IPhonePeerTransferOfferLimits::mediaChunkSize)
    lengths.push_back(std::min(left, IPhonePeerTransferOfferLimits::mediaChunkSize));
  return lengths;
}

void to_json(nlohmann::json& j, const IPhonePeerManifestComponent& v) {
  JsonObjectWriter w(j);
  w.field("kind", v.kind);
  w.field("filename", v.filename);
  w.field("byteCount", v.byteCount);
}

void from_json(const nlohmann::json& j, IPhonePeerManifestComponent& v) {
  JsonObjectReader r(j);
  r.required("kind", v.kind);
  r.required("filename", v.filename);
  r.required("byteCount", v.byteCount);
}

void to_json(nlohmann::json& j, const IPhonePeerManifestItem& v) {
  JsonObjectWriter w(j);
  w.field("index", v.index);
  w.field("kind", v.kind);
  w.field("components", v.components);
  w.optional("logicalID", v.logicalID);
}

void from_json(const nlohmann::json& j, IPhonePeerManifestItem& v) {
  JsonObjectReader r(j);
  r.required("index", v.index);
  r.required("kind", v.kind);
  // The rule of at least one component is not applied here; the manifest validator refuses an
  // empty list.
  r.required("components", v.components);
  r.optional("logicalID", v.logicalID);
}

void to_json(nlohmann::json& j, const IPhonePeerMediaManifest& v) {
  JsonObjectWriter w(j);
  w.field("offerID", v.offerID);
  w.field("items", v.items);
  w.field("totalByteCount", v.totalByteCount);
}

void from_json(const nlohmann::json& j, IPhonePeerMediaManifest& v) {
  JsonObjectReader r(j);
  r.required("offerID", v.offerID);
  r.required("items", v.items);
  r.required("totalByteCount", v.totalByteCount);
}

void to_json(nlohmann::json& j, const IPhonePeerTransferComplete& v) {
  JsonObjectWriter w(j);
  w.field("offerID", v.offerID);
  w.field("itemCount", v.itemCount);
  w.field("totalByteCount", v.totalByteCount);
}

void from_json(const nlohmann::json& j, IPhonePeerTransferComplete& v) {
  JsonObjectReader r(j);
  r.required("offerID", v.offerID);
  // Both numbers are taken as the sender states them, so comparing them with what arrived is left
  // to the caller.
  r.required("itemCount", v.itemCount);
  r.required("totalByteCount", v.totalByteCount);
}

void to_json(nlohmann::json& j, const IPhonePeerFinalAck& v) {
  JsonObjectWriter w(j);
  w.field("offerID", v.offerID);
  w.field("success", v.success);
  w.field("writtenItemCount", v.writtenItemCount);
  w.optional("error", v.error);
}

void from_json(const nlohmann::json& j, IPhonePeerFinalAck& v) {
  JsonObjectReader r(j);
  r.required("offerID", v.offerID);
  r.required("success", v.success);
  r.required("writtenItemCount", v.writtenItemCount);
  // Nothing ties this text to `success`: a failure may come without it, so the outcome has to be
  // read from `success`.
  r.optional("error", v.error);
}

}  // namespace kelmora

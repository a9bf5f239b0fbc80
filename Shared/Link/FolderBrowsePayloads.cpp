#include "Shared/Link/FolderBrowsePayloads.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

FolderListResponsePayload FolderListResponsePayload::failed(std::string_view reason,
                                                            std::optional<std::string> parentBrowseID) {
  FolderListResponsePayload response;
  response.parentBrowseID = std::move(parentBrowseID);
  response.error = std::string(reason);
  return response;
}

FolderResolveResponsePayload FolderResolveResponsePayload::failed(std::string_view reason,
                                                                  std::optional<std::string> browseID) {
  FolderResolveResponsePayload response;
  response.browseID = std::move(browseID);
  response.error = std::string(reason);
  return response;
}

void to_json(nlohmann::json& j, const FolderListRequestPayload& v) {
  JsonObjectWriter w(j);
  w.optional("parentBrowseID", v.parentBrowseID);
}

void from_json(const nlohmann::json& j, FolderListRequestPayload& v) {
  JsonObjectReader r(j);
  r.optional("parentBrowseID", v.parentBrowseID);
}

void to_json(nlohmann::json& j, const FolderBrowseEntryPayload& v) {
  JsonObjectWriter w(j);
  w.field("browseID", v.browseID);
  w.field("displayName", v.displayName);
  w.field("canBrowse", v.canBrowse);
  w.field("canSelect", v.canSelect);
  w.optional("breadcrumb", v.breadcrumb);
  w.optional("isRoot", v.isRoot);
}

void from_json(const nlohmann::json& j, FolderBrowseEntryPayload& v) {
  JsonObjectReader r(j);
  r.required("browseID", v.browseID);
  r.required("displayName", v.displayName);
  r.required("canBrowse", v.canBrowse);
  r.required("canSelect", v.canSelect);
  r.optional("breadcrumb", v.breadcrumb);
  r.optional("isRoot", v.isRoot);
}

void to_json(nlohmann::json& j, const FolderListResponsePayload& v) {
  JsonObjectWriter w(j);
  w.optional("parentBrowseID", v.parentBrowseID);
  w.optional("breadcrumb", v.breadcrumb);
  w.field("entries", v.entries);
  w.field("truncated", v.truncated);
  w.optional("error", v.error);
}

void from_json(const nlohmann::json& j, FolderListResponsePayload& v) {
  JsonObjectReader r(j);
  r.optional("parentBrowseID", v.parentBrowseID);
  r.optional("breadcrumb", v.breadcrumb);
  r.required("entries", v.entries);
  r.required("truncated", v.truncated);
  r.optional("error", v.error);
}

void to_json(nlohmann::json& j, const FolderResolveRequestPayload& v) {
  JsonObjectWriter w(j);
  w.optional("browseID", v.browseID);
  w.optional("destinationID", v.destinationID);
}

void from_json(const nlohmann::json& j, FolderResolveRequestPayload& v) {
  JsonObjectReader r(j);
  r.optional("browseID", v.browseID);
  r.optional("destinationID", v.destinationID);
}

void to_json(nlohmann::json& j, const FolderResolveResponsePayload& v) {
  JsonObjectWriter w(j);
  w.optional("browseID", v.browseID);
  w.optional("destinationID", v.destinationID);
  w.optional("displayName", v.displayName);
  w.optional("breadcrumb", v.breadcrumb);
  w.optional("canWrite", v.canWrite);
  w.optional("error", v.error);
}

void from_json(const nlohmann::json& j, FolderResolveResponsePayload& v) {
  JsonObjectReader r(j);
  r.optional("browseID", v.browseID);
  r.optional("destinationID", v.destinationID);
  r.optional("displayName", v.displayName);
  r.optional("breadcrumb", v.breadcrumb);
  r.optional("canWrite", v.canWrite);
  r.optional("error", v.error);
}

}  // namespace kelmora

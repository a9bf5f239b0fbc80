#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// Records of folder browsing over the link: folderListRequest (18) / folderListResponse (19) and
// folderResolveRequest (20) / folderResolveResponse (21). Every request gets exactly one response; a
// refusal is an ordinary response with `error` set to one of the reason codes below.

namespace MacFolderBrowseReason {
inline constexpr std::string_view unsupportedProtocol = "unsupportedProtocol";
inline constexpr std::string_view unauthorized = "unauthorized";
inline constexpr std::string_view invalidBrowseReference = "invalidBrowseReference";
inline constexpr std::string_view locationUnavailable = "locationUnavailable";
inline constexpr std::string_view locationNeedsReselection = "locationNeedsReselection";
inline constexpr std::string_view folderGone = "folderGone";
inline constexpr std::string_view folderNotSelectable = "folderNotSelectable";
inline constexpr std::string_view folderNotWritable = "folderNotWritable";
inline constexpr std::string_view destinationInvalid = "destinationInvalid";
inline constexpr std::string_view destinationOutsideRoot = "destinationOutsideRoot";
}  // namespace MacFolderBrowseReason

// The most entries one list response carries; `truncated` tells that the folder held more.
inline constexpr std::size_t maxFolderListEntries = 500;

// folderListRequest (18). An absent or blank parent asks for the roots.
struct FolderListRequestPayload {
  std::optional<std::string> parentBrowseID;

  friend bool operator==(const FolderListRequestPayload&, const FolderListRequestPayload&) = default;
};

// One folder of a list. `isRoot` false is written as false, not left out.
struct FolderBrowseEntryPayload {
  std::string browseID;
  std::string displayName;
  bool canBrowse = false;
  bool canSelect = false;
  std::optional<std::string> breadcrumb;
  std::optional<bool> isRoot;

  friend bool operator==(const FolderBrowseEntryPayload&, const FolderBrowseEntryPayload&) = default;
};

// folderListResponse (19).
struct FolderListResponsePayload {
  std::optional<std::string> parentBrowseID;
  std::optional<std::string> breadcrumb;
  std::vector<FolderBrowseEntryPayload> entries;
  bool truncated = false;
  std::optional<std::string> error;

  // A refusal: the echoed parent, no breadcrumb, no entries, not truncated.
  static FolderListResponsePayload failed(std::string_view reason,
                                          std::optional<std::string> parentBrowseID = {});

  friend bool operator==(const FolderListResponsePayload&, const FolderListResponsePayload&) = default;
};

// folderResolveRequest (20): a remembered destination, or a listed folder to be made one.
struct FolderResolveRequestPayload {
  std::optional<std::string> browseID;
  std::optional<std::string> destinationID;

  friend bool operator==(const FolderResolveRequestPayload&, const FolderResolveRequestPayload&) = default;
};

// folderResolveResponse (21).
struct FolderResolveResponsePayload {
  std::optional<std::string> browseID;
  std::optional<std::string> destinationID;
  std::optional<std::string> displayName;
  std::optional<std::string> breadcrumb;
  std::optional<bool> canWrite;
  std::optional<std::string> error;

  // A refusal: the echoed browse id and `error`, nothing else.
  static FolderResolveResponsePayload failed(std::string_view reason,
                                             std::optional<std::string> browseID = {});

  friend bool operator==(const FolderResolveResponsePayload&, const FolderResolveResponsePayload&) = default;
};

void to_json(nlohmann::json& j, const FolderListRequestPayload& value);
void from_json(const nlohmann::json& j, FolderListRequestPayload& value);
void to_json(nlohmann::json& j, const FolderBrowseEntryPayload& value);
void from_json(const nlohmann::json& j, FolderBrowseEntryPayload& value);
void to_json(nlohmann::json& j, const FolderListResponsePayload& value);
void from_json(const nlohmann::json& j, FolderListResponsePayload& value);
void to_json(nlohmann::json& j, const FolderResolveRequestPayload& value);
void from_json(const nlohmann::json& j, FolderResolveRequestPayload& value);
void to_json(nlohmann::json& j, const FolderResolveResponsePayload& value);
void from_json(const nlohmann::json& j, FolderResolveResponsePayload& value);

}  // namespace kelmora

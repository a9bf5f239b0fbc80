#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

class StringCatalog;

// Short, user-facing breadcrumbs and titles of folders on a computer, as the companion shows where its
// photos go: the home-folder prefix is dropped and raw system paths are never shown. Pure; any thread.
namespace MacSavePathDisplay {

inline constexpr std::string_view separator = " \xE2\x80\xBA ";

// The components below the user's home folder ("/Users/ann/Pictures" gives Pictures; "~/x" gives x).
std::vector<std::string> homeRelativeComponents(std::string_view path);
std::string folderTitle(const StringCatalog& catalog, std::string_view path);
std::string breadcrumb(const StringCatalog& catalog, std::string_view path);
// `root` is a path or already a breadcrumb.
std::string breadcrumb(const StringCatalog& catalog, std::string_view root,
                       const std::optional<std::string>& subfolder);
std::string leafTitle(const StringCatalog& catalog, std::string_view display);
// A stored breadcrumb that may be shown (trimmed), or absent for a blank one or a raw location.
std::optional<std::string> sanitizedDisplayBreadcrumb(const std::optional<std::string>& stored);
// Any stored path or breadcrumb made fit for display: home prefixes and the users folder dropped.
std::string userFacingDisplayBreadcrumb(const StringCatalog& catalog, std::string_view stored);

}  // namespace MacSavePathDisplay

}  // namespace kelmora

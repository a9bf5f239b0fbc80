#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Capture/APIDataQRError.hpp"
#include "Shared/Capture/CaptureURL.hpp"

namespace kelmora {

// The rules for the relative API path of a data QR code and for the https URL it is joined into. Pure;
// any thread.
namespace APIPathSecurity {

// The normalised path ("/" and the non-empty segments, "." dropped), percent-decoded; missingPath for
// blank text, insecurePath for an absolute URL, "//", "\", "..", or an encoded dot, slash or backslash.
std::expected<std::string, APIDataQRError> validateRelativeAPIPath(std::string_view path);

// Whether `path` lies at or under one of `prefixes` (after normalising both; invalid prefixes allow
// nothing, "/" allows every valid path).
bool isPathAllowed(std::string_view path, const std::vector<std::string>& prefixes);

// An https URL on the base endpoint's host and port whose path is the base path joined with the
// normalised relative path (not doubled when the relative path already starts with it); the user,
// password, query and fragment of the base are not carried over, and the path is encoded again so
// that nothing of it can become a query, fragment or another host. missingPath or insecurePath.
std::expected<CaptureURL, APIDataQRError> resolveURL(const CaptureURL& baseEndpoint,
                                                     std::string_view relativePath);

}  // namespace APIPathSecurity

}  // namespace kelmora

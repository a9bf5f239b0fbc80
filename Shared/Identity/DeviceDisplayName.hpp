#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Which names of a phone may be shown and stored: a name a person gave, not a host name, address or
// DNS name a network handed out. Pure; any thread. Lengths count grapheme clusters.
namespace kelmora::DeviceDisplayName {

inline constexpr std::size_t maximumLength = 64;
// The name of a phone that has no user-facing name.
inline constexpr std::string_view defaultName = "iPhone";

// Whether `name` looks like a network endpoint (an IPv4 or IPv6 address, a reverse-lookup or
// provider-assigned DNS name, a name under a public top-level domain) rather than a device name.
bool isTransportEndpointName(std::string_view name);

// `name` trimmed of blanks and blank fillers (isBlankFiller), with its control and format characters
// (Unicode Cc, Cf: bidirectional overrides, zero-width characters) and inner blank fillers replaced by
// "_". Every name a phone gives passes this before it is shown or kept.
std::string cleaned(std::string_view name);

// `cleaned(name)` cut to 64 characters (trimmed again), or "iPhone" when that is empty or an endpoint
// name. Every result is user-facing.
std::string sanitized(std::optional<std::string_view> name);

// The trimmed name is not empty, does not draw as nothing (blank fillers alone) and is no endpoint name.
bool isUserFacing(std::string_view name);

}  // namespace kelmora::DeviceDisplayName

#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

// The build time the build writes into the application's information dictionary, turned into a short
// display line. Pure; any thread.
namespace kelmora::KelmoraBuildStamp {

inline constexpr std::string_view infoKey = "KelmoraBuildTimestamp";
// The stamp is not shown in an about box.
inline constexpr bool showsInAbout = false;

// The dictionary's value for infoKey when it is a non-empty text; none otherwise (also when
// `infoDictionary` is no object).
std::optional<std::string> rawValue(const nlohmann::json& infoDictionary);

// An internet date-time with a zone and whole seconds ("2025-03-14T11:05:00+02:00", "…Z"; the zone
// may be written without its colon) shown in the zone it was written in, as "14.03.2025 · 11:05:00".
// None for anything else: no zone, fractional seconds, impossible dates or offsets beyond 23:59.
// An offset above 18 hours, which no real zone has, is shown in the system's own zone instead.
std::optional<std::string> displayLine(std::string_view raw);

// "Build: " and the display line, or "Build: Unbekannt" when there is no stamp or it cannot be read.
std::string buildLine(std::optional<std::string_view> raw);

// "<marketingVersion> (<buildNumber>)"; the timestamp is not part of it.
std::string aboutVersionValue(std::string_view marketingVersion, std::string_view buildNumber,
                              std::optional<std::string_view> timestampRaw);

}  // namespace kelmora::KelmoraBuildStamp

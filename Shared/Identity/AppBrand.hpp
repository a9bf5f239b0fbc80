#pragma once

#include <optional>
#include <string>
#include <string_view>

// The product's fixed names and the text rules of its Bonjour instance names, which both ends of the
// link use: "Kelmora (<computer name>)", optionally followed by "-" and four upper-case hexadecimal
// digits taken from the installation identifier, so that two computers of the same name stay apart.
// Names of the older product ("Ambervane (…)") are still read. Hexadecimal digits are 0-9, a-f, A-F
// and their full-width forms; lengths count characters (code points), not bytes. Pure; any thread.
namespace kelmora::AppBrand {

inline constexpr std::string_view name = "Kelmora";
// The product's earlier name; instance names of older builds still carry it.
inline constexpr std::string_view legacyName = "Ambervane";
inline constexpr std::string_view picturesFolder = "Kelmora";
inline constexpr std::string_view legacyPicturesFolder = "Ambervane";
// The reverse-domain identifier: subsystem of every logger, prefix of queue labels and notifications.
inline constexpr std::string_view reverseDomainIdentifier = "app.kelmora";
// The desktop application's own identifier.
inline constexpr std::string_view bundleIdentifier = "app.kelmora.mac";
inline constexpr std::string_view websiteURL = "https://kelmora.app";

// The first four hexadecimal digits of the trimmed text, upper-cased; none when the text is absent or
// has no digit.
std::optional<std::string> sanitizedBonjourInstanceSuffix(std::optional<std::string_view> suffix);

// "Kelmora (<computerName>)", the computer name taken as it is (no trimming, no length limit).
std::string advertisedServiceName(std::string_view computerName);
// The same followed by "-" and the sanitised suffix when that is present and not empty.
std::string advertisedServiceName(std::string_view computerName,
                                  std::optional<std::string_view> instanceSuffix);

// The suffix made from an installation identifier: its first four hexadecimal digits (hyphens and
// other characters skipped), upper-cased; empty when it has none.
std::string bonjourInstanceSuffix(std::string_view macID);

// The instance name the companion app advertises for itself.
std::string iPhoneAdvertisedServiceName(std::string_view displayName, std::string_view installationID);

// `name` without a trailing "-XXXX" (exactly four hexadecimal digits of either case) directly after
// its last ")"; otherwise `name` unchanged.
std::string strippingBonjourInstanceSuffix(std::string_view name);

// The computer name inside an instance name of this or the older product ("Kelmora (Studio)-3F2A"
// gives "Studio", "Kelmora (Mac (2))" gives "Mac (2)"); any other text, and "Kelmora ()", unchanged.
std::string computerName(std::string_view fromBonjourName);

// Whether `name`, its suffix stripped, is "Kelmora (…)" or "Ambervane (…)".
bool isNamedCompanionService(std::string_view name);

// `path` with every "/Pictures/Ambervane" in it made "/Pictures/Kelmora" ("/home/a/Pictures/Ambervane/2024"
// -> "/home/a/Pictures/Kelmora/2024"); none when it holds none. The older product named its folders by
// that prefix, so "/Pictures/AmbervaneOld" becomes "/Pictures/KelmoraOld" too.
std::optional<std::string> rewrittenLegacyPicturesPath(std::string_view path);

}  // namespace kelmora::AppBrand

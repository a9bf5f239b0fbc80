#pragma once

#include <optional>
#include <string>
#include <string_view>

// The product's names as the link shows them: the Bonjour instance name of this computer and the
// computer name inside such a name. Pure; any thread.
namespace kelmora::AppBrand {

inline constexpr std::string_view productName = "Kelmora";
// The product's earlier name; instance names of older builds still carry it.
inline constexpr std::string_view legacyProductName = "Ambervane";

// Up to 4 upper-case hexadecimal digits taken from `suffix` (trimmed; other characters dropped); none
// when no digit remains.
std::optional<std::string> sanitizedBonjourInstanceSuffix(std::string_view suffix);

// "Kelmora (<computerName>)" followed by "-" and the sanitised suffix when there is one.
std::string advertisedServiceName(std::string_view computerName,
                                  std::optional<std::string_view> instanceSuffix);

// The computer name inside an instance name of this or the older product ("Kelmora (Studio)-3F2A" gives
// "Studio"); any other text unchanged.
std::string computerName(std::string_view fromBonjourName);

}  // namespace kelmora::AppBrand

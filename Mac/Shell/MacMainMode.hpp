#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "Mac/Conversion/ImageConvertNavigation.hpp"
#include "Platform/Defaults/DefaultsKey.hpp"

namespace kelmora {

// The four sections of the main window, in menu and sidebar order.
enum class MacMainMode { receive, send, shooting, imageConvert };

namespace MacMainModes {

inline constexpr std::array<MacMainMode, 4> all = {MacMainMode::receive, MacMainMode::send,
                                                   MacMainMode::shooting, MacMainMode::imageConvert};

// The stored and posted form: "receive", "send", "shooting", "imageConvert".
std::string_view rawValue(MacMainMode mode);
// The mode whose raw value equals `text` exactly (case-sensitive, untrimmed); none otherwise.
std::optional<MacMainMode> parse(std::string_view text);

// The selected section, kept across launches; a stored text that names no mode reads as `receive`.
inline const DefaultsKey<std::string> storedKey{"macMainMode", "receive"};

}  // namespace MacMainModes

// Asks the main window to show a section; posted by the menu's section commands. `object` is the raw
// value of the wanted mode; none stands for a notification without a text object.
struct ShowMainSectionNotification {
  std::optional<std::string> object;
};

// Posted by the conversion engine's session store when photos of a shooting are handed to the converter,
// and when the converter returns to the shooting.
using NavigateToImageConvertNotification = ImageConvertNavigateNotification;
using NavigateBackToShootingNotification = ImageConvertNavigateBackToShootingNotification;

}  // namespace kelmora

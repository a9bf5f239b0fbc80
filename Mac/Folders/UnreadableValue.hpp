#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

class Defaults;

// Keeps the stored bytes of `key` that could not be read whole under "<key>.unreadable" (then
// "<key>.unreadable-2", ...), never over an earlier one, before the store writes a new value over them.
// Bytes already kept under one of those keys are not kept twice. Returns the key that holds them.
std::string keepUnreadableValueAside(Defaults& defaults, std::string_view key,
                                     const std::vector<std::uint8_t>& bytes);

}  // namespace kelmora

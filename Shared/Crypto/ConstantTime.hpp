#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kelmora {

// Compares secrets (tokens, MACs, code hashes) in time that depends only on the lengths, which are not
// secret. Different lengths compare unequal.
bool constantTimeEquals(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace kelmora

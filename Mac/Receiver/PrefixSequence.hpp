#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// The naming rule of files saved under a prefix: "<prefix>_NNN.<ext>", numbered on from the highest
// number already in the folder. Pure functions, thread-safe.
namespace PrefixSequence {

// "<prefix>_<sequence, at least three digits>.<ext>", or without ".<ext>" when `ext` is empty. A
// sequence below 1 is written as 1. Prefix and extension are used as given.
std::string formatted(std::string_view sanitizedPrefix, std::int64_t sequence, std::string_view ext);

// The number in the last path component of `name` (its last extension removed) when that stem is the
// trimmed prefix, "_" (compared without regard to case) and one or more ASCII digits that fit a signed
// 64-bit integer; nothing otherwise, and nothing for a blank prefix.
std::optional<std::int64_t> sequence(std::string_view name, std::string_view sanitizedPrefix);

}  // namespace PrefixSequence

}  // namespace kelmora

#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace kelmora {

// Appends the compact text of `value` (as writeJsonText writes it) to `out`, for writers that join many
// small values into one text. False when the value cannot be written (writeJsonText gives the reason);
// `out` then holds part of the text.
bool appendJsonText(const nlohmann::json& value, std::string& out);

}  // namespace kelmora

#pragma once

#include "Shared/Json/JsonError.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

#include <expected>
#include <string>

namespace kelmora {

// The compact text of `session`, the same bytes as encodeJson, written one photo and one map entry at a
// time so that no JSON value of the whole shooting is built.
std::expected<std::string, JsonError> encodeShootingText(const LiveShootingSession& session);

}  // namespace kelmora

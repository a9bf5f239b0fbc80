#pragma once

#include <optional>
#include <string_view>

namespace kelmora {

// Severity of a log line, least to most severe. `fault` is a bug in this program, `error` a failure
// of an operation, `notice` a state change worth keeping, `info` and `debug` detail.
enum class LogLevel { debug, info, notice, error, fault };

std::string_view toString(LogLevel level) noexcept;
// Parses a case name ("debug", ...); nullopt for anything else.
std::optional<LogLevel> logLevelFromString(std::string_view text) noexcept;

}  // namespace kelmora

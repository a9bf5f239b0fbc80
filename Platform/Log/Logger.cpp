/*
 * Turns a message and its arguments into one escaped line and passes it to the sinks. The level
 * methods all lead to log(), which checks the minimum level before any rendering is done.
 * Rendering redacts private values first, then quotes the values that would be ambiguous bare.
 */
#include "Platform/Log/Logger.hpp"

#include <fmt/format.h>

#include "Platform/Log/LogSettings.hpp"
#include "Platform/Log/LogSinks.hpp"

namespace kelmora {
namespace {

bool needsQuotes(std::string_view value) {
  // Quoted so that an empty value shows as key="" and not as a key with nothing after it.
  if (value.empty()) return true;
  for (unsigned char c : value) {
    if (c <= ' ' || c == '"' || c == '=' || c == '\\' || c == 0x7f) return true;
  }
  return false;
}

// Escapes control characters so one call is always one line.
void appendEscaped(std::string& out, std::string_view text, bool escapeQuotes) {
  // Unsigned, because UTF-8 bytes from 0x80 up could be negative as plain char and would then be
  // taken for control characters.
  for (unsigned char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
      case '\\':
        // Only quoted values need this: a"b becomes a\"b there, while messages and keys keep their
        // quotes and backslashes as they are.
        if (escapeQuotes) out += '\\';
        out += static_cast<char>(c);
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          // For example, byte 0x1b becomes the four characters \x1b.
          out += fmt::format("\\x{:02x}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

}  // namespace

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::debug(std::string_view message, std::initializer_list<LogArgument> arguments) const {
  log(LogLevel::debug, message, std::span(arguments.begin(), arguments.size()));
}
void Logger::info(std::string_view message, std::initializer_list<LogArgument> arguments) const {
  log(LogLevel::info, message, std::span(arguments.begin(), arguments.size()));
}
void Logger::notice(std::string_view message, std::initializer_list<LogArgument> arguments) const {
  log(LogLevel::notice, message, std::span(arguments.begin(), arguments.size()));
}
void Logger::error(std::string_view message, std::initializer_list<LogArgument> arguments) const {
  log(LogLevel::error, message, std::span(arguments.begin(), arguments.size()));
}
void Logger::fault(std::string_view message, std::initializer_list<LogArgument> arguments) const {
  log(LogLevel::fault, message, std::span(arguments.begin(), arguments.size()));
}

bool Logger::isEnabled(LogLevel level) const noexcept {
  return level >= LogSettings::minimumLevel();
}

void Logger::log(LogLevel level, std::string_view message, std::span<const LogArgument> arguments) const {
  if (!isEnabled(level)) return;
  const std::string text = render(message, arguments, LogSettings::revealPrivate());
  // The record only views this logger's strings and the local text, so it is valid just until
  // dispatch returns.
  LogSinks::dispatch({std::chrono::system_clock::now(), level, subsystem_, category_, text});
}

std::string Logger::render(std::string_view message, std::span<const LogArgument> arguments,
                           bool revealPrivate) {
  std::string out;
  out.reserve(message.size() + arguments.size() * 16);
  appendEscaped(out, message, false);
  for (const LogArgument& argument : arguments) {
    out += ' ';
    appendEscaped(out, argument.key, false);
    out += '=';
    if (argument.isPrivate && !revealPrivate) {
      out += "<private>";
    } else if (needsQuotes(argument.value)) {
      out += '"';
      appendEscaped(out, argument.value, true);
      out += '"';
    } else {
      // needsQuotes() has ruled out every character that appendEscaped() would change.
      out += argument.value;
    }
  }
  return out;
}

}  // namespace kelmora

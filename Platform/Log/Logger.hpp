#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Log/LogArgument.hpp"
#include "Platform/Log/LogLevel.hpp"

namespace kelmora {

// The log of one area: Logger("app.kelmora", "receiver"). A line is an upper-case tag and words
// followed by key=value pairs, e.g.
//   log.notice("SHOOT final commit", {logPublic("photo", id), logPrivate("file", name)});
// gives "SHOOT final commit photo=12 file=<private>". Values with spaces, quotes or control characters
// are quoted and escaped, so a value from a peer cannot forge a line. Cheap to copy; thread-safe.
class Logger {
 public:
  Logger(std::string subsystem, std::string category);

  void debug(std::string_view message, std::initializer_list<LogArgument> arguments = {}) const;
  void info(std::string_view message, std::initializer_list<LogArgument> arguments = {}) const;
  void notice(std::string_view message, std::initializer_list<LogArgument> arguments = {}) const;
  void error(std::string_view message, std::initializer_list<LogArgument> arguments = {}) const;
  void fault(std::string_view message, std::initializer_list<LogArgument> arguments = {}) const;
  void log(LogLevel level, std::string_view message, std::span<const LogArgument> arguments) const;

  bool isEnabled(LogLevel level) const noexcept;
  const std::string& subsystem() const noexcept { return subsystem_; }
  const std::string& category() const noexcept { return category_; }

  // The text of a line as the sinks get it.
  static std::string render(std::string_view message, std::span<const LogArgument> arguments,
                            bool revealPrivate);

 private:
  std::string subsystem_;
  std::string category_;
};

}  // namespace kelmora

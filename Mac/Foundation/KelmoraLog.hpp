#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "Platform/Log/Logger.hpp"

// The loggers of the link areas, each created once on first use with the reverse-domain identifier as
// subsystem, and the two helpers of their failure lines. Any thread.
namespace kelmora::KelmoraLog {

const Logger& discovery();
const Logger& connection();
const Logger& pairing();
const Logger& transfer();
const Logger& folderBrowse();
const Logger& files();
const Logger& shareMacStability();

// "domain=<domain> code=<code>", the short form of an error in a failure line.
std::string errorSummary(std::string_view domain, std::int64_t code);
// The same for a system error: its category's name and its value ("domain=system code=2").
std::string errorSummary(const std::error_code& error);

// Writes `message` as one error line of `logger`.
void error(const Logger& logger, std::string_view message);

}  // namespace kelmora::KelmoraLog

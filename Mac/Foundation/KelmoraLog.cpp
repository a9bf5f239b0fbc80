/*
 * Hands out one shared logger per link area and formats errors for failure lines. Each accessor
 * keeps its reference in a function-local static, so make() runs once per category even when
 * threads race for the first use.
 */
#include "Mac/Foundation/KelmoraLog.hpp"

#include <fmt/format.h>

#include "Shared/Identity/AppBrand.hpp"

namespace kelmora::KelmoraLog {

namespace {

// Never destroyed, so lines written while the process exits still have a logger.
const Logger& make(std::string_view category) {
  return *new Logger(std::string(AppBrand::reverseDomainIdentifier), std::string(category));
}

}  // namespace

const Logger& discovery() {
  static const Logger& logger = make("discovery");
  return logger;
}
const Logger& connection() {
  static const Logger& logger = make("connection");
  return logger;
}
const Logger& pairing() {
  static const Logger& logger = make("pairing");
  return logger;
}
const Logger& transfer() {
  static const Logger& logger = make("transfer");
  return logger;
}
const Logger& folderBrowse() {
  static const Logger& logger = make("folderBrowse");
  return logger;
}
const Logger& files() {
  static const Logger& logger = make("files");
  return logger;
}
// This category starts with a capital letter, unlike the others here, so a case-sensitive log
// filter must spell it that way.
const Logger& shareMacStability() {
  static const Logger& logger = make("ShareMacStability");
  return logger;
}

std::string errorSummary(std::string_view domain, std::int64_t code) {
  return fmt::format("domain={} code={}", domain, code);
}

// The category name goes along because the number alone is ambiguous: the same value can mean
// different errors in different categories.
std::string errorSummary(const std::error_code& error) {
  return errorSummary(error.category().name(), error.value());
}

void error(const Logger& logger, std::string_view message) {
  logger.error(message);
}

}  // namespace kelmora::KelmoraLog

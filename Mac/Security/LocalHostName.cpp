/*
 * Asks `hostnamectl` for the pretty name first and falls back to the kernel's host name if the
 * command fails, exceeds its bound or prints only whitespace. Either result is trimmed, and a
 * blank one counts as no name.
 */
#include "Mac/Security/LocalHostName.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "Platform/Process/ChildProcess.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

constexpr auto hostnamedBound = std::chrono::seconds(2);
constexpr std::size_t maximumOutput = 4096;

std::optional<std::string> prettyHostName() {
  const auto result = ChildProcess::run({"hostnamectl", "--pretty"}, hostnamedBound, maximumOutput);
  if (!result || !result->succeeded()) return std::nullopt;
  auto name = trimmingWhitespaceAndNewlines(result->output);
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

std::optional<std::string> localizedHostName() {
  if (auto pretty = prettyHostName()) return pretty;
  std::array<char, 256> buffer{};
  // Passing one byte less than the zero-filled buffer holds keeps its last byte zero, so even a
  // cut name ends properly when read as a C string.
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return std::nullopt;
  auto name = trimmingWhitespaceAndNewlines(buffer.data());
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace kelmora

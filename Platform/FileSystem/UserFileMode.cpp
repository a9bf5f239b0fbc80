/*
 * Pulls the octal umask out of the process's status text and takes its bits from 0666, falling
 * back to a fixed mode when the read or the parse yields nothing.
 */
#include "Platform/FileSystem/UserFileMode.hpp"

#include <fstream>
#include <iterator>
#include <string>

namespace kelmora {

namespace {
constexpr mode_t kFallbackMode = 0644;
}  // namespace

mode_t userFileModeFromStatus(std::string_view status) {
  constexpr std::string_view key = "Umask:";
  const auto at = status.find(key);
  if (at == std::string_view::npos) return kFallbackMode;
  std::size_t i = at + key.size();
  while (i < status.size() && (status[i] == ' ' || status[i] == '\t')) ++i;
  mode_t mask = 0;
  std::size_t digits = 0;
  // Four octal digits at most keep the value small; 0022 leaves 0644, and 0077 leaves 0600.
  for (; i < status.size() && status[i] >= '0' && status[i] <= '7' && digits < 4; ++i, ++digits) {
    mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(status[i] - '0'));
  }
  if (digits == 0) return kFallbackMode;
  return static_cast<mode_t>(0666 & ~mask);
}

mode_t userFileMode() {
  std::ifstream in("/proc/self/status");
  if (!in) return kFallbackMode;
  const std::string status((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return userFileModeFromStatus(status);
}

}  // namespace kelmora

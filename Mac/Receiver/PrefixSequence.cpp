/*
 * Builds numbered file names and reads the number back out of them. Reading is looser than
 * writing: it ignores the prefix's case and accepts any count of digits.
 */
#include "Mac/Receiver/PrefixSequence.hpp"

#include <fmt/format.h>

#include <charconv>

#include "Shared/Text/IncomingFileWriterSanitize.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::PrefixSequence {

std::string formatted(std::string_view sanitizedPrefix, std::int64_t sequence, std::string_view ext) {
  // With prefix "Trip" and "jpg", 0 gives "Trip_001.jpg" and 1234 gives "Trip_1234.jpg", as the
  // width is only a minimum.
  const std::int64_t number = sequence < 1 ? 1 : sequence;
  if (ext.empty()) return fmt::format("{}_{:03d}", sanitizedPrefix, number);
  return fmt::format("{}_{:03d}.{}", sanitizedPrefix, number, ext);
}

std::optional<std::int64_t> sequence(std::string_view name, std::string_view sanitizedPrefix) {
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::string prefix = trimmingWhitespaceAndNewlines(sanitizedPrefix);
  if (name.empty() || prefix.empty()) return std::nullopt;
  const std::string stem = IncomingFileWriterSanitize::deletingPathExtension(name);
  const std::string marker = prefix + "_";
  // Lengths are compared in grapheme clusters because texts that match without regard to case can
  // differ in bytes. For "Trip_007.jpg" and prefix "trip", the marker has 5 clusters, the head is
  // "Trip_" and the rest "007", giving 7.
  const std::size_t markerClusters = graphemeClusterCount(marker);
  if (graphemeClusterCount(stem) <= markerClusters) return std::nullopt;
  const std::string_view head = prefixGraphemeClusters(stem, markerClusters);
  if (!equalsCaseInsensitive(head, marker)) return std::nullopt;
  const std::string_view rest = std::string_view(stem).substr(head.size());
  if (rest.empty()) return std::nullopt;
  // from_chars would accept a leading minus, so "Trip_-5" has to be turned away here.
  for (const char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // Digits beyond the 64-bit range, such as 9223372036854775808, end here as no number.
  if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return value;
}

}  // namespace kelmora::PrefixSequence

/*
 * Takes a JSON response body, tries a fixed list of fields in order and returns the first text
 * that passes sanitize. There the tags go first, then white space is flattened, then the ends are
 * trimmed, so spaces left by removed tags merge with their neighbours. The credential check and
 * the length cut both work on that result.
 */
#include "Shared/Capture/APIServerMessageSanitizer.hpp"

#include <nlohmann/json.hpp>

#include <unicode/utf8.h>

#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::APIServerMessageSanitizer {

namespace {

// Each "<...>" with at least one character inside becomes one space; a "<" without its ">" stays.
std::string replaceTags(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      const std::size_t close = text.find('>', i + 1);
      // For "<>" close equals i + 1, so the test fails and both characters are copied as text.
      if (close != std::string_view::npos && close > i + 1) {
        out.push_back(' ');
        i = close + 1;
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

// Runs of white space and line breaks become one space.
std::string collapseWhitespace(std::string_view text) {
  std::string out;
  bool inRun = false;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    // U8_NEXT gives a negative value for ill-formed bytes; they end a run of spaces and are copied
    // unchanged.
    if (c >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(c))) {
      if (!inRun) out.push_back(' ');
      inRun = true;
      continue;
    }
    inRun = false;
    out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

}  // namespace

std::optional<std::string> sanitize(std::string_view message) {
  const std::string cleaned = trimmingWhitespaceAndNewlines(collapseWhitespace(replaceTags(message)));
  const std::string lower = lowercased(cleaned);
  // Tested before the cut, so a marker beyond the length limit still withholds the whole message.
  if (lower.find("bearer ") != std::string::npos || lower.find("authorization") != std::string::npos ||
      lower.find("token=") != std::string::npos)
    return std::nullopt;
  if (cleaned.empty()) return std::nullopt;
  if (graphemeClusterCount(cleaned) <= maxLength) return cleaned;
  // Trimming again avoids a space before the ellipsis, which is added on top of the 240 clusters.
  return trimmingWhitespace(prefixGraphemeClusters(cleaned, maxLength)) + "\u2026";
}

std::optional<std::string> displayMessage(std::span<const std::uint8_t> body) {
  auto document = parseJsonText(std::string(reinterpret_cast<const char*>(body.data()), body.size()));
  if (!document || !document->is_object()) return std::nullopt;
  for (const char* key : {"message", "error", "detail", "title"}) {
    const auto it = document->find(key);
    if (it == document->end() || !it->is_string()) continue;
    // A rejected text does not end the search; the next key is tried.
    if (auto message = sanitize(it->get_ref<const std::string&>())) return message;
  }
  const auto status = document->find("status");
  if (status == document->end() || !status->is_string()) return std::nullopt;
  const std::string& text = status->get_ref<const std::string&>();
  if (lowercased(text) == "ok") return std::nullopt;
  return sanitize(text);
}

}  // namespace kelmora::APIServerMessageSanitizer

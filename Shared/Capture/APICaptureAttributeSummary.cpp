/*
 * Turns the optional display block into text in two ways: compact builds one shortened line from
 * the leading entries, and rows builds a label-value list from the whole block. Both trim each
 * text before testing it for emptiness, and both give an empty result when there is no display.
 */
#include "Shared/Capture/APICaptureAttributeSummary.hpp"

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::APICaptureAttributeSummary {

namespace {

// Spaces and tabs only, as the cut piece is trimmed.
std::string trimSpacesAndTabs(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  // Text of blanks alone has no first character to keep; returning here keeps npos out of the
  // length sum below.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string compact(const std::optional<APIDataDisplay>& display, std::int64_t limit) {
  if (!display) return {};
  std::vector<std::string> parts;
  auto add = [&](const std::optional<std::string>& text) {
    if (!text) return;
    std::string trimmed = trimmingWhitespaceAndNewlines(*text);
    if (!trimmed.empty()) parts.push_back(std::move(trimmed));
  };
  add(display->title);
  add(display->subtitle);
  // The limit of three counts positions, not kept texts: a blank second value is dropped and the
  // fourth does not take its place.
  if (display->details)
    for (std::size_t i = 0; i < display->details->size() && i < 3; ++i) add((*display->details)[i].value);
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += " \u00B7 ";
    joined += parts[i];
  }
  // A negative limit cast directly would wrap to a huge number and nothing would be cut.
  const std::size_t max = limit < 0 ? 0 : static_cast<std::size_t>(limit);
  if (graphemeClusterCount(joined) <= max) return joined;
  // Trimming removes a space left at the cut: "Tools · Box" at limit 6 gives "Tools " and then
  // "Tools…". The ellipsis is added after the cut and is not counted in the limit.
  return trimSpacesAndTabs(prefixGraphemeClusters(joined, max)) + "\u2026";
}

std::vector<Row> rows(const std::optional<APIDataDisplay>& display) {
  std::vector<Row> out;
  if (!display) return out;
  if (display->title)
    if (std::string title = trimmingWhitespaceAndNewlines(*display->title); !title.empty())
      out.push_back({"title", std::move(title)});
  if (display->subtitle)
    if (std::string subtitle = trimmingWhitespaceAndNewlines(*display->subtitle); !subtitle.empty())
      out.push_back({"subtitle", std::move(subtitle)});
  if (display->details) {
    for (const APIDataDisplayDetail& detail : *display->details) {
      std::string label = trimmingWhitespaceAndNewlines(detail.label);
      std::string value = trimmingWhitespaceAndNewlines(detail.value);
      // A detail is dropped only when both sides are blank; a lone value gets a dash as its label,
      // and a lone label keeps an empty value.
      if (label.empty() && value.empty()) continue;
      out.push_back({label.empty() ? std::string("\u2014") : std::move(label), std::move(value)});
    }
  }
  return out;
}

}  // namespace kelmora::APICaptureAttributeSummary

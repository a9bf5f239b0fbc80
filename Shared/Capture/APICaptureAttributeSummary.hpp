#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Capture/APIDataPayload.hpp"

namespace kelmora {

// The display block of a data QR code as one line and as label-value rows. Characters are counted as
// grapheme clusters. Pure; any thread.
namespace APICaptureAttributeSummary {

struct Row {
  std::string label;
  std::string value;
  bool operator==(const Row&) const = default;
};

// Title, subtitle and the first three detail values, trimmed, blanks left out, joined by " · ", cut at
// `limit` characters with "…".
std::string compact(const std::optional<APIDataDisplay>& display, std::int64_t limit);
std::vector<Row> rows(const std::optional<APIDataDisplay>& display);

}  // namespace APICaptureAttributeSummary

}  // namespace kelmora

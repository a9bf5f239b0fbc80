#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmora {

// Size texts for byte counts in decimal units (1 KB = 1000 bytes, as file managers show file sizes),
// in kilobytes, megabytes or gigabytes, and terabytes where the formatter allows them: never plain
// bytes. The fraction digits adapt to the unit (none for KB, one for MB, two for GB and TB; trailing
// zeros dropped), so "1.5 MB", "3 MB", "2.25 GB", "12 KB". A count that rounds up to 1000 of a unit
// moves to the next one, and a positive count below 1 KB shows as "1 KB" rather than "0 KB".
// Immutable; any thread.
class ByteCountFormatter {
 public:
  enum class LargestUnit { gigabytes, terabytes };
  explicit ByteCountFormatter(LargestUnit largest = LargestUnit::gigabytes) : largest_(largest) {}

  // `locale` is an ICU locale name ("en_US", "de_DE") for the decimal separator and grouping.
  std::string string(std::int64_t bytes, std::string_view locale) const;

 private:
  LargestUnit largest_;
};

}  // namespace kelmora

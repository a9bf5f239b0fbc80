#pragma once

#include <compare>
#include <memory>
#include <string_view>

namespace kelmora {

enum class CollationStrength {
  base,     // letters only: "a", "A" and "á" are equivalent
  accents,  // case-insensitive: "a" and "A" are equivalent, "á" is not
  full,     // case and accents both count
};

struct CollationOptions {
  CollationStrength strength = CollationStrength::full;
  // Digit runs compare by value, so "photo 2" sorts before "photo 10".
  bool numeric = false;
};

// Locale-aware ordering of UTF-8 text for lists the user reads (names, catalog values), over an ICU
// collator. Construction is costly; keep one per list or per thread. Not thread-safe: use one
// instance per thread.
class TextCollator {
 public:
  // `localeId` is an ICU/BCP 47 locale name such as "de_DE" or "sv"; empty means the root locale.
  // An unknown locale falls back to ICU's nearest (ultimately the root) ordering.
  explicit TextCollator(std::string_view localeId = {}, CollationOptions options = {});
  ~TextCollator();
  TextCollator(TextCollator&&) noexcept;
  TextCollator& operator=(TextCollator&&) noexcept;

  std::weak_ordering compare(std::string_view a, std::string_view b) const;
  bool less(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelmora

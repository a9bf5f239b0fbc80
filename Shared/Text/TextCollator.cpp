/*
 * Orders UTF-8 strings with an ICU collator that the constructor configures and compare then uses.
 * The options decide which differences count and whether digit runs compare as numbers. The
 * collator is held in Impl, which keeps ICU's types out of the header.
 */
#include "Shared/Text/TextCollator.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelmora {

struct TextCollator::Impl {
  std::unique_ptr<icu::Collator> collator;
};

TextCollator::TextCollator(std::string_view localeId, CollationOptions options)
    : impl_(std::make_unique<Impl>()) {
  const std::string name(localeId);
  const icu::Locale locale =
      name.empty() ? icu::Locale::getRoot() : icu::Locale::createFromName(name.c_str());
  UErrorCode status = U_ZERO_ERROR;
  impl_->collator.reset(icu::Collator::createInstance(locale, status));
  // A locale ICU has no data for does not end here: the fallback sets a warning status, which
  // U_FAILURE does not count as failure.
  if (U_FAILURE(status) || !impl_->collator) {
    std::fprintf(stderr, "kelmora: ICU collator failed: %s\n", u_errorName(status));
    std::abort();
  }
  switch (options.strength) {
    case CollationStrength::base:
      // Each strength includes the ones before it: primary sees base letters, secondary adds
      // accents and tertiary adds case.
      impl_->collator->setStrength(icu::Collator::PRIMARY);
      break;
    case CollationStrength::accents:
      impl_->collator->setStrength(icu::Collator::SECONDARY);
      break;
    case CollationStrength::full:
      impl_->collator->setStrength(icu::Collator::TERTIARY);
      break;
  }
  // Canonically equivalent spellings (NFC and NFD) must compare equal.
  impl_->collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  impl_->collator->setAttribute(UCOL_NUMERIC_COLLATION, options.numeric ? UCOL_ON : UCOL_OFF, status);
}

// The destructor and moves are defined here because unique_ptr needs the complete Impl to delete
// it. A moved-from object has a null impl_, so compare must not be called on it until it is
// assigned again.
TextCollator::~TextCollator() = default;
TextCollator::TextCollator(TextCollator&&) noexcept = default;
TextCollator& TextCollator::operator=(TextCollator&&) noexcept = default;

std::weak_ordering TextCollator::compare(std::string_view a, std::string_view b) const {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      impl_->collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                   icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  // Only an unusable collator fails here; byte order at least keeps sorting consistent.
  if (U_FAILURE(status)) return a.compare(b) <=> 0;
  if (result == UCOL_LESS) return std::weak_ordering::less;
  if (result == UCOL_GREATER) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

}  // namespace kelmora

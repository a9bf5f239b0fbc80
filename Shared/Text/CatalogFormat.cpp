/*
 * Builds the text in one left-to-right pass, copying ordinary characters and replacing
 * placeholders with arguments. At each percent sign that is not doubled, formatCatalogText asks
 * readPlaceholder what starts there, then picks the argument by position or from a running
 * counter. Integers go through formatLocalizedInteger, which keeps one ICU formatter per thread,
 * so it needs no lock.
 */
#include "Shared/Text/CatalogFormat.hpp"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <optional>

namespace kelmora {

namespace {

struct Placeholder {
  std::optional<std::size_t> position;  // 1-based, when written as "%n$"
  std::size_t length = 0;               // characters of the placeholder, "%" included
};

// Reads the placeholder starting at format[at] == '%'; none when it is no placeholder of ours.
std::optional<Placeholder> readPlaceholder(std::string_view format, std::size_t at) {
  Placeholder p;
  std::size_t i = at + 1;
  std::size_t digitsEnd = i;
  while (digitsEnd < format.size() && format[digitsEnd] >= '0' && format[digitsEnd] <= '9') ++digitsEnd;
  // Digits without a "$", or more than three of them, leave i on the first digit, so the specifier
  // tests below reject "%5d". The limit also keeps n at 999 or less.
  if (digitsEnd > i && digitsEnd < format.size() && format[digitsEnd] == '$' && digitsEnd - i <= 3) {
    std::size_t n = 0;
    for (std::size_t k = i; k < digitsEnd; ++k) n = n * 10 + static_cast<std::size_t>(format[k] - '0');
    // The caller subtracts 1 from the position, which would wrap around for 0.
    if (n == 0) return std::nullopt;
    p.position = n;
    i = digitsEnd + 1;
  }
  const std::string_view rest = format.substr(i);
  std::size_t specLength = 0;
  if (rest.starts_with("@")) {
    specLength = 1;
  } else if (rest.starts_with("lld")) {
    specLength = 3;
  } else if (rest.starts_with("ld")) {
    specLength = 2;
  } else if (rest.starts_with("d") || rest.starts_with("i")) {
    specLength = 1;
  } else {
    return std::nullopt;
  }
  // For "%2$lld", i - at is 3 and specLength is 3, so the caller skips 6 characters.
  p.length = (i - at) + specLength;
  return p;
}

}  // namespace

std::string formatLocalizedInteger(std::int64_t value, std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  // A formatter is costly to set up and cheap to use: views format counts row by row.
  thread_local std::string formatterLocale;
  thread_local std::optional<icu::number::LocalizedNumberFormatter> formatter;
  // Only the last locale is kept, so a thread alternating between two rebuilds the formatter at
  // each change.
  if (!formatter || formatterLocale != locale) {
    formatterLocale = std::string(locale);
    formatter = icu::number::NumberFormatter::withLocale(icu::Locale(formatterLocale.c_str()));
  }
  const auto formatted = formatter->formatInt(value, status);
  icu::UnicodeString text = formatted.toString(status);
  // A failure in either ICU step stays in status, so one check covers both.
  if (U_FAILURE(status)) return std::to_string(value);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string formatCatalogText(std::string_view format, std::span<const CatalogArgument> arguments,
                              std::string_view locale) {
  std::string out;
  out.reserve(format.size() + 16);
  std::size_t nextSequential = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out.push_back('%');
      i += 2;
      continue;
    }
    const auto placeholder = readPlaceholder(format, i);
    if (!placeholder) {
      // Only the percent sign is consumed; scanning resumes at the character after it.
      out.push_back(c);
      ++i;
      continue;
    }
    // A numbered placeholder leaves the counter alone: with arguments "a" and "b", "%2$@ %@" gives
    // "b a".
    const std::size_t index = placeholder->position ? *placeholder->position - 1 : nextSequential++;
    if (index >= arguments.size()) {
      out.append(format.substr(i, placeholder->length));
    } else if (const auto* number = std::get_if<std::int64_t>(&arguments[index])) {
      out += formatLocalizedInteger(*number, locale);
    } else {
      out += std::get<std::string>(arguments[index]);
    }
    i += placeholder->length;
  }
  return out;
}

}  // namespace kelmora

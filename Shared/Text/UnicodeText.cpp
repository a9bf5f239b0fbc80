/*
 * Works on UTF-8 text in three ways. Validation, trimming and replacement decode the bytes in
 * place, so what they keep is copied byte for byte. Normalisation and case mapping convert to
 * UTF-16 and back, apart from a shortcut for lowercasing ASCII. Counting and cutting by grapheme
 * cluster go through forEachGraphemeBoundary, which reuses one break iterator per thread; the cut
 * results are views into the caller's text and must not outlive it.
 */
#include "Shared/Text/UnicodeText.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kelmora {

namespace {

// Broken sequences become U+FFFD in this conversion. ICU takes the length as int32_t, which bounds
// the size of text that can be passed.
icu::UnicodeString toUnicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// ICU data is linked in; a failure here means a broken installation, not bad input.
void requireSuccess(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "kelmora: ICU %s failed: %s\n", what, u_errorName(status));
    std::abort();
  }
}

// The instance argument is one of ICU's getters for a shared normalizer, which ICU owns and which
// must not be deleted here.
std::string normalized(std::string_view text, const icu::Normalizer2* (*instance)(UErrorCode&)) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = instance(status);
  requireSuccess(status, "normalizer");
  const icu::UnicodeString result = normalizer->normalize(toUnicode(text), status);
  requireSuccess(status, "normalization");
  return toUtf8(result);
}

template <typename Predicate>
std::string trimming(std::string_view text, Predicate isTrimmed) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    // A broken sequence decodes to a negative value and stops the trim, so its bytes stay. Only an
    // accepted character moves start forward.
    if (c < 0 || !isTrimmed(static_cast<char32_t>(c))) break;
    start = next;
  }
  int32_t end = length;
  while (end > start) {
    int32_t previous = end;
    UChar32 c = 0;
    // Stepping back is bounded by start, so the second scan cannot re-enter the part already
    // trimmed. For all-blank text start has reached length and this loop does not run.
    U8_PREV(bytes, start, previous, c);
    if (c < 0 || !isTrimmed(static_cast<char32_t>(c))) break;
    end = previous;
  }
  return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

// Calls `visit(offset)` with the byte offset of each grapheme boundary after the start, in order,
// until it returns false. Creating a break iterator is costly, so each thread keeps one.
template <typename Visitor>
void forEachGraphemeBoundary(std::string_view text, Visitor visit) {
  if (text.empty()) return;
  // The visitor must not call this function again on the same thread, since both calls would move
  // the same iterator.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    requireSuccess(status, "break iterator");
    return created;
  }();
  UErrorCode status = U_ZERO_ERROR;
  UText utext = UTEXT_INITIALIZER;
  utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
  requireSuccess(status, "text");
  iterator->setText(&utext, status);
  requireSuccess(status, "break iterator text");
  // Offsets are in bytes because the iterator reads the UTF-8 directly. The start is not visited
  // but the end is: "ab" gives 1 and 2.
  for (int32_t boundary = iterator->next(); boundary != icu::BreakIterator::DONE;
       boundary = iterator->next()) {
    if (!visit(static_cast<std::size_t>(boundary))) break;
  }
  // Detach the iterator from the caller's buffer before it goes away.
  static const icu::UnicodeString kEmpty;
  // The iterator goes on referring to the string it is given, so kEmpty is static and outlives the
  // call.
  iterator->setText(kEmpty);
  utext_close(&utext);
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    // The macro moves i by at least one byte even on broken input, so the loop always ends.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

bool isWhitespace(char32_t c) {
  // Unicode classes the tab as a control character, not a separator, so the category test below
  // would miss it.
  if (c == U'\t') return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isWhitespaceOrNewline(char32_t c) {
  // These line breaks are control characters too and need their own test; U+2028 and U+2029 are
  // already covered by isWhitespace.
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || isWhitespace(c);
}

bool isControlOrFormat(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

std::string replacingControlAndFormatCharacters(std::string_view text, std::string_view replacement) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  struct Piece {
    UChar32 c;  // negative for bytes that are not UTF-8
    std::string_view bytes;
  };
  // The text is split into code points first because judging a joiner needs the characters on both
  // sides of it.
  std::vector<Piece> pieces;
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    pieces.push_back({c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start))});
  }
  auto pictographic = [](UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC); };
  // A zero-width joiner between two emoji draws them as one picture (a family, a flag with a rainbow)
  // and hides nothing: it stays. The emoji before it may carry a presentation selector or a skin tone.
  auto joinsEmoji = [&](std::size_t at) {
    // Steps back over selectors and skin tones to the picture itself. In woman, skin tone, joiner,
    // laptop, the joiner is at 2, before drops to 1, and the pictures at 0 and 3 keep the joiner.
    // Between "a" and "b" it is replaced, as it is at either end of the text.
    std::size_t before = at;
    while (before > 0 &&
           (pieces[before - 1].c == 0xFE0F ||
            (pieces[before - 1].c >= 0 && u_hasBinaryProperty(pieces[before - 1].c, UCHAR_EMOJI_MODIFIER))))
      --before;
    return before > 0 && pictographic(pieces[before - 1].c) && at + 1 < pieces.size() &&
           pictographic(pieces[at + 1].c);
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < pieces.size(); ++at) {
    const UChar32 c = pieces[at].c;
    // The sign is tested first so that broken bytes skip the property lookup and are copied below.
    if (c >= 0 && isControlOrFormat(static_cast<char32_t>(c)) && !(c == 0x200D && joinsEmoji(at))) {
      out += replacement;
    } else {
      out += pieces[at].bytes;
    }
  }
  return out;
}

bool isBlankFiller(char32_t c) {
  switch (c) {
    case 0x034F:
    case 0x115F:
    case 0x1160:
    case 0x17B4:
    case 0x17B5:
    case 0x2800:
    case 0x3164:
    case 0xFFA0:
      return true;
    default:
      return false;
  }
}

std::string replacingBlankFillers(std::string_view text, std::string_view replacement) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  std::string out;
  out.reserve(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // A filler is judged without its neighbours, so a single pass is enough here.
    if (c >= 0 && isBlankFiller(static_cast<char32_t>(c))) {
      out += replacement;
    } else {
      out += text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
  }
  return out;
}

std::string trimmingVisiblyBlank(std::string_view text) {
  // One predicate covers both sets, so spaces and fillers mixed in any order at an edge are
  // removed together; inside the name they stay.
  return trimming(text, [](char32_t c) { return isWhitespaceOrNewline(c) || isBlankFiller(c); });
}

std::string trimmingWhitespaceAndNewlines(std::string_view text) {
  return trimming(text, isWhitespaceOrNewline);
}

std::string trimmingWhitespace(std::string_view text) {
  return trimming(text, isWhitespace);
}

std::string normalizedNFC(std::string_view text) {
  return normalized(text, icu::Normalizer2::getNFCInstance);
}

std::string normalizedNFD(std::string_view text) {
  return normalized(text, icu::Normalizer2::getNFDInstance);
}

std::string caseFolded(std::string_view text) {
  return toUtf8(toUnicode(text).foldCase(U_FOLD_CASE_DEFAULT));
}

std::string lowercased(std::string_view text) {
  // Most file names are ASCII, whose lower case in the root locale is A-Z to a-z alone: no conversion to
  // UTF-16 and back for them (an import reads every name of a large shooting).
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string lower(text);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
  }
  return toUtf8(toUnicode(text).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view text) {
  return toUtf8(toUnicode(text).toUpper(icu::Locale::getRoot()));
}

std::weak_ordering compareCaseInsensitive(std::string_view a, std::string_view b) {
  // Without the code point flag, UTF-16 units would decide and characters above U+FFFF, stored as
  // surrogates, would sort before U+FF21.
  const int8_t result =
      toUnicode(a).caseCompare(toUnicode(b), U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER);
  if (result < 0) return std::weak_ordering::less;
  if (result > 0) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

bool equalsCaseInsensitive(std::string_view a, std::string_view b) {
  return compareCaseInsensitive(a, b) == std::weak_ordering::equivalent;
}

std::size_t graphemeClusterCount(std::string_view text) {
  std::size_t count = 0;
  forEachGraphemeBoundary(text, [&](std::size_t) {
    // Each boundary after the start closes one cluster, so the number of visits is the count, and
    // empty text gives 0.
    ++count;
    return true;
  });
  return count;
}

std::string_view prefixGraphemeClusters(std::string_view text, std::size_t maxClusters) {
  // Zero needs its own exit, since the visitor below stops at the first boundary at the earliest
  // and would return one cluster.
  if (maxClusters == 0) return text.substr(0, 0);
  std::size_t end = text.size();
  std::size_t seen = 0;
  forEachGraphemeBoundary(text, [&](std::size_t boundary) {
    // For "abc" and a maximum of 2, boundary 1 continues and boundary 2 sets the end, giving "ab".
    // With too few clusters, end keeps the full size.
    if (++seen < maxClusters) return true;
    end = boundary;
    return false;
  });
  return text.substr(0, end);
}

std::string_view prefixUtf8Bytes(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = 0;
  forEachGraphemeBoundary(text, [&](std::size_t boundary) {
    // For "a" followed by "e" with a two-byte combining accent, the boundaries are 1 and 4, so a
    // limit of 3 gives "a". If the first cluster alone exceeds the limit, the result is empty.
    if (boundary > maxBytes) return false;
    end = boundary;
    return true;
  });
  return text.substr(0, end);
}

}  // namespace kelmora

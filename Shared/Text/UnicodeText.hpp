#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

// Unicode operations on UTF-8 text, over ICU. Every function is pure and safe to call from any thread.
// Input that is not valid UTF-8 is not rejected: the normalising and case functions turn each broken
// sequence into U+FFFD, the trimming and cutting functions keep the bytes as they are.
namespace kelmora {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isValidUtf8(std::string_view text);

// White space: the Unicode separators (Zs, Zl, Zp) and U+0009 (tab). Line breaks: U+000A...U+000D and
// U+0085. This is the set of the "white space and newlines" trim the records use.
bool isWhitespace(char32_t c);
bool isWhitespaceOrNewline(char32_t c);

// Control characters (Cc: C0, DEL and C1) and format characters (Cf: bidirectional overrides,
// embeddings and isolates, zero-width spaces and joiners, the byte-order mark, tag characters, ...):
// characters that show nothing of their own but can change how the text around them reads.
bool isControlOrFormat(char32_t c);
// `text` with each control or format character (one code point) replaced by `replacement`, except a
// zero-width joiner inside an emoji sequence (it joins two pictures into one); bytes that are not valid
// UTF-8 stay as they are.
std::string replacingControlAndFormatCharacters(std::string_view text, std::string_view replacement);

// Characters that draw as blank space although Unicode files them as letters, marks or symbols: the
// Hangul fillers (U+115F, U+1160, U+3164, U+FFA0), the blank Braille pattern (U+2800), the combining
// grapheme joiner (U+034F) and the invisible Khmer vowels (U+17B4, U+17B5). A name made of them looks
// empty, and one that begins with them looks like another name.
bool isBlankFiller(char32_t c);
// `text` with each blank filler replaced by `replacement`; bytes that are not valid UTF-8 stay as they are.
std::string replacingBlankFillers(std::string_view text, std::string_view replacement);
// `text` without leading and trailing white space, line breaks and blank fillers: what a reader sees of
// a name. Empty when the name would show as nothing.
std::string trimmingVisiblyBlank(std::string_view text);

// `text` without leading and trailing white space and line breaks (so "\u00A0 a b\u2028" gives "a b").
std::string trimmingWhitespaceAndNewlines(std::string_view text);
// `text` without leading and trailing white space; line breaks stay.
std::string trimmingWhitespace(std::string_view text);

// Canonical composition (NFC) and decomposition (NFD).
std::string normalizedNFC(std::string_view text);
std::string normalizedNFD(std::string_view text);

// Full default case folding ("Straße" -> "strasse"), for case-insensitive keys.
std::string caseFolded(std::string_view text);
// Locale-independent (root) case mapping: "İ" lowers to "i̇", never to the Turkish dotless forms.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// Case-insensitive order by full case folding, then code point order ("STRASSE" equals "straße").
// Not canonical-equivalence aware: normalise first where NFC and NFD text may meet.
std::weak_ordering compareCaseInsensitive(std::string_view a, std::string_view b);
bool equalsCaseInsensitive(std::string_view a, std::string_view b);

// Extended grapheme clusters (what a reader sees as one character: an emoji ZWJ sequence, a flag, a
// letter with its combining marks).
std::size_t graphemeClusterCount(std::string_view text);

// The first `maxClusters` grapheme clusters of `text` (all of it when shorter).
std::string_view prefixGraphemeClusters(std::string_view text, std::size_t maxClusters);

// The longest prefix of `text` of at most `maxBytes` bytes that ends on a grapheme-cluster boundary,
// for names that must fit a byte limit such as NAME_MAX.
std::string_view prefixUtf8Bytes(std::string_view text, std::size_t maxBytes);

}  // namespace kelmora

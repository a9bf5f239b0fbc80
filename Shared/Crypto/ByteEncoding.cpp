/*
 * Converts bytes to and from hex, Base64 and the URL form of Base64. Encoding always succeeds,
 * while decoding is strict and refuses the whole text for one bad character. The Base64 decoders
 * and the validity check share one reader, so they accept the same texts; the URL functions
 * translate the alphabet and padding, then use the standard ones. The lookup tables are built at
 * compile time.
 */
#include "Shared/Crypto/ByteEncoding.hpp"

#include <array>
#include <cstring>

namespace kelmora {

namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters outside the alphabet map to -1, and that includes '=', which is how misplaced padding
// gets refused. The index is cast to unsigned char because a plain char may be negative.
constexpr std::array<int, 256> makeBase64Table() {
  std::array<int, 256> table{};
  for (auto& entry : table) entry = -1;
  for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) {
    table[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int>(i);
  }
  return table;
}

constexpr std::array<int, 256> kBase64Values = makeBase64Table();

// The two letters of every 12-bit value.
constexpr std::array<std::array<char, 2>, 4096> makeBase64Pairs() {
  std::array<std::array<char, 2>, 4096> pairs{};
  // The upper six bits choose the first letter and the lower six the second: entry 65 is 1 and 1,
  // so "BB".
  for (std::size_t i = 0; i < pairs.size(); ++i)
    pairs[i] = {kBase64Alphabet[i >> 6], kBase64Alphabet[i & 63]};
  return pairs;
}

constexpr std::array<std::array<char, 2>, 4096> kBase64Pairs = makeBase64Pairs();

}  // namespace

std::string hexEncode(std::span<const std::uint8_t> bytes, HexCase letterCase) {
  const char* digits = letterCase == HexCase::lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0F]);
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> hexDecode(std::string_view text) {
  // An odd length leaves half a byte and is refused; empty text decodes to an empty vector, not to
  // none.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hexValue(text[i]);
    const int low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>((high << 4) | low));
  }
  return bytes;
}

std::string base64Encode(std::span<const std::uint8_t> bytes) {
  // Integer division rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 letters.
  std::string text((bytes.size() + 2) / 3 * 4, '\0');
  char* out = text.data();
  const std::uint8_t* in = bytes.data();
  std::size_t i = 0;
  // Two letters per 12 bits from one table: the last-known copies of whole shooting records pass through
  // here, tens of megabytes at a time.
  for (; i + 3 <= bytes.size(); i += 3, out += 4) {
    // Three bytes form 24 bits, split into two table lookups. "Man" is 0x4D616E; 0x4D6 gives "TW"
    // and 0x16E gives "Fu".
    const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    std::memcpy(out, kBase64Pairs[group >> 12].data(), 2);
    std::memcpy(out + 2, kBase64Pairs[group & 0xFFF].data(), 2);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One or two leftover bytes sit at the top of the group with zeros below. A single 0x4D gives
    // "TQ==".
    std::uint32_t group = std::uint32_t{in[i]} << 16;
    if (rest == 2) group |= std::uint32_t{in[i + 1]} << 8;
    out[0] = kBase64Alphabet[(group >> 18) & 63];
    out[1] = kBase64Alphabet[(group >> 12) & 63];
    out[2] = rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    out[3] = '=';
  }
  return text;
}

namespace {

// The strict reading every Base64 entry point shares; `put` takes each byte in order.
template <typename Put>
bool readBase64(std::string_view text, Put&& put) {
  // Empty text passes here and skips the loop, so it is valid and yields no bytes.
  if (text.size() % 4 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int padding = 0;
    // Padding counts only at the end of the last group. In "A===" two signs are taken as padding
    // and the remaining one fails the table lookup.
    if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int value = 0;
      if (k < 4 - static_cast<std::size_t>(padding)) {
        value = kBase64Values[static_cast<unsigned char>(text[i + k])];
        if (value < 0) return false;
      }
      // Padding positions shift in zeros, so the bytes sit at the same places in the group
      // whatever the padding.
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    // Unused low bits must be zero, so every byte string has exactly one encoding.
    if (padding == 2 && (group & 0xFFFF) != 0) return false;
    // "TWE=" decodes to "Ma", while "TWF=" leaves 0x40 in the low byte and is refused.
    if (padding == 1 && (group & 0xFF) != 0) return false;
    // Bytes are handed over before later groups are read, so a refused text may already have
    // produced some; callers must drop them when the result is false.
    put(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) put(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) put(static_cast<std::uint8_t>(group));
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  if (!readBase64(text, [&](std::uint8_t byte) { bytes.push_back(byte); })) return std::nullopt;
  return bytes;
}

std::optional<std::string> base64DecodeText(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  if (!readBase64(text, [&](std::uint8_t byte) { bytes.push_back(static_cast<char>(byte)); }))
    return std::nullopt;
  return bytes;
}

// Runs the full reader and discards the bytes, so no output buffer is needed.
bool isBase64(std::string_view text) {
  return readBase64(text, [](std::uint8_t) {});
}

std::string base64UrlEncode(std::span<const std::uint8_t> bytes) {
  // Bytes 0xFB 0xFF encode to "+/8=" and end up as "-_8".
  std::string text = base64Encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+')
      c = '-';
    else if (c == '/')
      c = '_';
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> base64UrlDecode(std::string_view text) {
  // Works on a copy, as the view's characters cannot be changed. Text that already has '+', '/' or
  // correct padding passes through unchanged and is read too.
  std::string standard(text);
  for (char& c : standard) {
    if (c == '-')
      c = '+';
    else if (c == '_')
      c = '/';
  }
  // A remainder of one is no whole byte in any padding; the strict reader then refuses the text.
  if (standard.size() % 4 != 0) standard.append(4 - standard.size() % 4, '=');
  return base64Decode(standard);
}

}  // namespace kelmora

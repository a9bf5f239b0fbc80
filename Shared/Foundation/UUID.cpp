/*
 * Makes, reads and writes 16-byte identifiers and hashes them for unordered containers. Random
 * ones come from the secure source through drawRandom; random() falls back to clock, counter and
 * address when that fails, and both routes end in version4, which stamps the fixed bits. Text goes
 * through one formatter and one strict parser, which the JSON value and map-key conversions share,
 * so both accept the same forms.
 */
#include "Shared/Foundation/UUID.hpp"

#include "Shared/Crypto/SecureRandom.hpp"
#include "Shared/Json/JsonCoding.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace kelmora {

namespace {

constexpr std::size_t kTextLength = 36;

bool isHyphenPosition(std::size_t i) {
  return i == 8 || i == 13 || i == 18 || i == 23;
}

// Gives -1 for anything but an ASCII hexadecimal digit, which parse tests for before it combines
// two digits.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string format(const UUID::Bytes& bytes, const char* digits) {
  std::string text;
  text.reserve(kTextLength);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens go before bytes 4, 6, 8 and 10, which is after 8, 12, 16 and 20 digits: the
    // 8-4-4-4-12 grouping.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0x0F]);
  }
  return text;
}

}  // namespace

UUID UUID::random() {
  if (auto drawn = drawRandom()) return *drawn;
  // Unique within the process by the counter, across processes by the clock and where this process has
  // its counter (address space layout differs from process to process). The version and variant bits
  // (in bytes 6 and 8) take no part of the counter or the address.
  static std::atomic<std::uint32_t> counter{0};
  const auto now = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  // Relaxed order is enough, since callers need only distinct numbers and no other data is
  // published through the counter.
  const std::uint32_t count = counter.fetch_add(1, std::memory_order_relaxed);
  const auto place = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&counter) >> 4);
  Bytes bytes{};
  // Big-endian clock in bytes 0 to 7; version4 later overwrites the upper half of byte 6.
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(now >> (56 - 8 * i));
  // Starts at byte 9 to leave byte 8 to the variant bits, so the counter survives whole.
  for (std::size_t i = 0; i < 4; ++i) bytes[9 + i] = static_cast<std::uint8_t>(count >> (24 - 8 * i));
  for (std::size_t i = 0; i < 3; ++i) bytes[13 + i] = static_cast<std::uint8_t>(place >> (16 - 8 * i));
  return version4(bytes);
}

std::optional<UUID> UUID::drawRandom() {
  Bytes bytes;
  if (!fillSecureRandom(bytes)) return std::nullopt;
  return version4(bytes);
}

UUID UUID::version4(Bytes bytes) {
  // Only the upper four bits change: 0xAB becomes 0x4B. Below, the upper two bits change: 0xFF
  // becomes 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return UUID(bytes);
}

std::optional<UUID> UUID::parse(std::string_view text) {
  if (text.size() != kTextLength) return std::nullopt;
  Bytes bytes{};
  std::size_t out = 0;
  // The length check above keeps i + 1 in range: the groups between hyphens have even lengths, so
  // a pair starts at index 34 at the latest. The 32 digits fill exactly 16 bytes.
  for (std::size_t i = 0; i < kTextLength;) {
    if (isHyphenPosition(i)) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int high = hexValue(text[i]);
    const int low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[out++] = static_cast<std::uint8_t>((high << 4) | low);
    i += 2;
  }
  return UUID(bytes);
}

std::string UUID::string() const {
  return format(bytes_, "0123456789ABCDEF");
}

std::string UUID::lowercaseString() const {
  return format(bytes_, "0123456789abcdef");
}

bool UUID::isNil() const {
  return *this == UUID();
}

void to_json(nlohmann::json& j, const UUID& uuid) {
  j = uuid.string();
}

void from_json(const nlohmann::json& j, UUID& uuid) {
  // Checked first because get_ref throws the library's own type error on a value that is not a
  // string.
  if (!j.is_string()) json_detail::throwWrongKind(j, "a UUID string");
  const auto parsed = UUID::parse(j.get_ref<const std::string&>());
  if (!parsed)
    throw JsonDecodeError(JsonErrorKind::invalidValue,
                          fmt::format("not a UUID: \"{:.40}\"", j.get_ref<const std::string&>()));
  // Assigned only after a successful parse, so a failed decode leaves the target as it was.
  uuid = *parsed;
}

UUID JsonKeyCoder<UUID>::read(const std::string& key) {
  const auto parsed = UUID::parse(key);
  if (!parsed) throw JsonDecodeError(JsonErrorKind::invalidValue, "key is not a UUID", key);
  return *parsed;
}

}  // namespace kelmora

std::size_t std::hash<kelmora::UUID>::operator()(const kelmora::UUID& uuid) const noexcept {
  // The bytes are random already (or chosen by us); folding the two halves is enough.
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  // Copied in the machine's byte order, so the hash may differ between platforms and must not be
  // stored or sent.
  std::memcpy(&high, uuid.bytes().data(), 8);
  std::memcpy(&low, uuid.bytes().data() + 8, 8);
  // Multiplying one half first keeps two equal halves from cancelling to zero, as a plain XOR
  // would.
  return static_cast<std::size_t>(high ^ (low * 0x9E3779B97F4A7C15ULL));
}

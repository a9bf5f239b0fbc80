/*
 * Encodes a self-signed certificate from the inside out: small helpers wrap content in tag and
 * length, and `make` joins their results into the part to be signed, signs it and wraps both
 * together. The shorter `make` only supplies the current time and random serial bytes, so the
 * longer one gets everything that varies, apart from the signature, from its arguments. Failures
 * in either form come back as `certificateCreation`.
 */
#include "Mac/Security/SelfSignedCertificate.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "Shared/Crypto/SecureRandom.hpp"

namespace kelmora::SelfSignedCertificate {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t tagInteger = 0x02;
constexpr std::uint8_t tagBitString = 0x03;
constexpr std::uint8_t tagUtf8String = 0x0C;
constexpr std::uint8_t tagUtcTime = 0x17;
constexpr std::uint8_t tagSequence = 0x30;
constexpr std::uint8_t tagSet = 0x31;

// These arrays are complete elements with tag and length already in place, so they go straight
// into `sequence`; passing them through `asn1TLV` would wrap them twice.
constexpr std::array<std::uint8_t, 5> oidCommonName = {0x06, 0x03, 0x55, 0x04, 0x03};
constexpr std::array<std::uint8_t, 9> oidEcPublicKey = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
constexpr std::array<std::uint8_t, 10> oidP256 = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
constexpr std::array<std::uint8_t, 10> oidEcdsaSha256 = {0x06, 0x08, 0x2A, 0x86, 0x48,
                                                         0xCE, 0x3D, 0x04, 0x03, 0x02};
constexpr std::array<std::uint8_t, 5> versionThree = {0xA0, 0x03, 0x02, 0x01, 0x02};

constexpr std::array<std::uint8_t, 52> extensions = {
    0xA3, 0x32, 0x30, 0x30,                                                              //
    0x30, 0x09, 0x06, 0x03, 0x55, 0x1D, 0x13, 0x04, 0x02, 0x30, 0x00,                    //
    0x30, 0x0E, 0x06, 0x03, 0x55, 0x1D, 0x0F, 0x01, 0x01, 0xFF, 0x04, 0x04, 0x03, 0x02,  //
    0x05, 0xA0,                                                                          //
    0x30, 0x13, 0x06, 0x03, 0x55, 0x1D, 0x25, 0x04, 0x0C, 0x30, 0x0A, 0x06, 0x08, 0x2B,  //
    0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01};

void append(Bytes& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

Bytes integerDER(std::span<const std::uint8_t> value) {
  Bytes content;
  // DER integers are signed, so a set top bit would make the value negative. The value 0x80 is
  // therefore written as 02 02 00 80.
  if (!value.empty() && (value[0] & 0x80) != 0) content.push_back(0x00);
  append(content, value);
  return asn1TLV(tagInteger, content);
}

// The parts are views, often of temporaries that live only until the end of the calling
// expression, so their bytes are copied here and no view is kept.
Bytes sequence(std::initializer_list<std::span<const std::uint8_t>> parts) {
  Bytes content;
  for (auto part : parts) append(content, part);
  return asn1TLV(tagSequence, content);
}

Bytes bitString(std::span<const std::uint8_t> bits) {
  // The first content byte of a bit string counts the unused bits at its end; the content here is
  // whole bytes, so it is zero.
  Bytes content{0x00};
  append(content, bits);
  return asn1TLV(tagBitString, content);
}

}  // namespace

Bytes asn1Length(std::size_t length) {
  // Below 128 the length is a single byte; above that, the first byte is 0x80 plus the number of
  // length bytes that follow. So 127 gives 7F, 200 gives 81 C8 and 300 gives 82 01 2C. DER demands
  // the shortest form, which is why the cases are tried in this order.
  if (length < 128) return {static_cast<std::uint8_t>(length)};
  if (length <= 255) return {0x81, static_cast<std::uint8_t>(length)};
  return {0x82, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
}

Bytes asn1TLV(std::uint8_t tag, std::span<const std::uint8_t> content) {
  Bytes out{tag};
  append(out, asn1Length(content.size()));
  append(out, content);
  return out;
}

Bytes serialFromRandom(std::span<const std::uint8_t, 8> random) {
  Bytes serial(random.begin(), random.end());
  const std::uint8_t first = serial[0];
  // The mask 0x7E ignores the sign bit and the lowest bit. 0xFF becomes 0x7F and 0x82 becomes
  // 0x02, while 0x00, 0x01, 0x80 and 0x81 all become 0x01. The serial thus stays eight bytes long,
  // and `integerDER` needs no padding byte for it.
  serial[0] = (first & 0x7E) != 0 ? static_cast<std::uint8_t>(first & 0x7F) : 0x01;
  return serial;
}

Bytes nameDER(std::string_view commonName) {
  const std::span<const std::uint8_t> nameBytes(reinterpret_cast<const std::uint8_t*>(commonName.data()),
                                                commonName.size());
  const Bytes attribute = sequence({oidCommonName, asn1TLV(tagUtf8String, nameBytes)});
  // A name is a sequence of sets of attributes; this one has a single set with a single attribute,
  // the common name.
  return sequence({asn1TLV(tagSet, attribute)});
}

Bytes subjectPublicKeyInfoDER(std::span<const std::uint8_t> publicKeyX963) {
  return sequence({sequence({oidEcPublicKey, oidP256}), bitString(publicKeyX963)});
}

std::span<const std::uint8_t> extensionsDER() {
  return extensions;
}

Bytes asn1UTCTime(std::chrono::system_clock::time_point date) {
  using namespace std::chrono;
  // Rounding down, not towards zero, keeps the time of day non-negative for dates before 1970 too.
  const auto seconds = floor<std::chrono::seconds>(date);
  const auto day = floor<days>(seconds);
  const year_month_day ymd(day);
  const hh_mm_ss time(seconds - day);
  const auto text =
      fmt::format("{:02d}{:02d}{:02d}{:02d}{:02d}{:02d}Z", (static_cast<int>(ymd.year()) % 100 + 100) % 100,
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), time.hours().count(),
                  time.minutes().count(), time.seconds().count());
  return asn1TLV(tagUtcTime, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::chrono::system_clock::time_point addingYears(std::chrono::system_clock::time_point date, int years) {
  using namespace std::chrono;
  const auto day = floor<days>(date);
  const year_month_day ymd(day);
  year_month_day later = ymd + std::chrono::years(years);
  // Month and day are kept, so only 29 February can become invalid. From 2024-02-29, ten years
  // lead to 2034-02-29, which is replaced by the month's last day, 2034-02-28; four years lead to
  // 2028-02-29, which stands.
  if (!later.ok()) later = year_month_day_last(later.year(), month_day_last(later.month()));
  return sys_days(later) + (date - day);
}

std::expected<Bytes, IdentityError> make(const P256PrivateKey& privateKey,
                                         std::span<const std::uint8_t> publicKey, std::string_view commonName,
                                         int validityYears) {
  std::array<std::uint8_t, 8> random{};
  // A serial number that is not random would let two certificates share one.
  if (!fillSecureRandom(random))
    return std::unexpected(IdentityError::of(IdentityError::Kind::certificateCreation));
  return make(privateKey, publicKey, commonName, validityYears, std::chrono::system_clock::now(), random);
}

std::expected<Bytes, IdentityError> make(const P256PrivateKey& privateKey,
                                         std::span<const std::uint8_t> publicKey, std::string_view commonName,
                                         int validityYears, std::chrono::system_clock::time_point now,
                                         std::span<const std::uint8_t, 8> randomSerialBytes) {
  const auto failure = std::unexpected(IdentityError::of(IdentityError::Kind::certificateCreation));
  if (publicKey.size() != 65 || publicKey[0] != 0x04) return failure;
  // A certificate for a point other than the signing key's would never verify; refuse it here.
  const auto ownPoint = privateKey.publicPoint();
  // The comparison reads one byte of `ownPoint` for each byte of `publicKey`, so the length check
  // above has to come first.
  if (!std::equal(publicKey.begin(), publicKey.end(), ownPoint.begin())) return failure;

  const Bytes name = nameDER(commonName);
  const Bytes algorithm = sequence({oidEcdsaSha256});
  const Bytes validity = sequence({asn1UTCTime(now), asn1UTCTime(addingYears(now, validityYears))});
  // X.509 fixes this order. The name appears twice, as issuer before the validity and as subject
  // after it, because the certificate is issued by its own key. The algorithm must equal the one
  // outside the signed part, so both places use the same bytes.
  const Bytes toBeSigned = sequence({versionThree, integerDER(serialFromRandom(randomSerialBytes)), algorithm,
                                     name, validity, name, subjectPublicKeyInfoDER(publicKey), extensions});
  // The signature covers the whole encoded sequence, including its tag and length, so exactly
  // these bytes must go into the certificate below.
  auto signature = privateKey.signSha256(toBeSigned);
  if (!signature) return failure;
  return sequence({toBeSigned, algorithm, bitString(*signature)});
}

}  // namespace kelmora::SelfSignedCertificate

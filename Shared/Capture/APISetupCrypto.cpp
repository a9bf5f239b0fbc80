/*
 * Seals an API key into a JSON envelope that is opened with the same setup code, and opens it
 * again. Sealing runs through buildEnvelope, which checks its inputs, normalises the code, calls
 * encryptAPIKey and fills the payload that encodeEnvelopeJSON writes. Opening runs from
 * parseQRString or parseQRJSON through validatePayload to decryptPayload, which validates once
 * more before it calls decryptAPIKey. Both directions share deriveKey and makeAAD, so code, salt,
 * round count, name and endpoint must be identical on both sides.
 */
#include "Shared/Capture/APISetupCrypto.hpp"

#include <nlohmann/json.hpp>

#include <unicode/utf8.h>

#include <climits>

#include "Shared/Capture/CaptureURL.hpp"
#include "Shared/Crypto/AesGcm.hpp"
#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Crypto/Pbkdf2.hpp"
#include "Shared/Crypto/SecureRandom.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

// from_json reads these same names; one changed on a single side makes envelopes unreadable.
void to_json(nlohmann::json& j, const APISetupAuth& auth) {
  JsonObjectWriter w(j);
  w.field("type", auth.type);
  w.field("kdf", auth.kdf);
  w.field("iterations", auth.iterations);
  w.field("salt", auth.salt);
  w.field("nonce", auth.nonce);
  w.field("ciphertext", auth.ciphertext);
  w.field("tag", auth.tag);
}

void from_json(const nlohmann::json& j, APISetupAuth& auth) {
  JsonObjectReader r(j);
  r.required("type", auth.type);
  r.required("kdf", auth.kdf);
  r.required("iterations", auth.iterations);
  r.required("salt", auth.salt);
  r.required("nonce", auth.nonce);
  r.required("ciphertext", auth.ciphertext);
  r.required("tag", auth.tag);
}

void to_json(nlohmann::json& j, const APISetupPayload& payload) {
  JsonObjectWriter w(j);
  w.field("version", payload.version);
  w.field("name", payload.name);
  w.field("endpoint", payload.endpoint);
  w.optional("connectionId", payload.connectionId);
  w.field("auth", payload.auth);
}

void from_json(const nlohmann::json& j, APISetupPayload& payload) {
  JsonObjectReader r(j);
  r.required("version", payload.version);
  r.required("name", payload.name);
  r.required("endpoint", payload.endpoint);
  r.optional("connectionId", payload.connectionId);
  r.required("auth", payload.auth);
}

void to_json(nlohmann::json& j, const APISetupEnvelope& envelope) {
  JsonObjectWriter w(j);
  w.field("_kelmoraSetup", envelope.kelmoraSetup);
}

void from_json(const nlohmann::json& j, APISetupEnvelope& envelope) {
  JsonObjectReader r(j);
  r.required("_kelmoraSetup", envelope.kelmoraSetup);
}

namespace APISetupCrypto {

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Uppercase is left out because isValidServiceUUID lowercases its input first.
bool isLowerHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::expected<std::string, CryptoError> encodeEnvelopeJSON(const APISetupEnvelope& envelope) {
  auto json = encodeJson(envelope);
  // A failed JSON encoding shares encryptFailed with the sealing errors.
  if (!json) return std::unexpected(CryptoError::encryptFailed);
  // Measured in bytes, not characters: 900 passes, 901 fails.
  if (json->size() > maxQRJSONUTF8Bytes) return std::unexpected(CryptoError::payloadTooLarge);
  return std::move(*json);
}

std::expected<APISetupPayload, CryptoError> parseQRString(std::string_view text) {
  if (!isValidUtf8(text)) return std::unexpected(CryptoError::decodeFailed);
  return parseQRJSON(bytesOf(text));
}

std::expected<APISetupPayload, CryptoError> parseQRJSON(std::span<const std::uint8_t> json) {
  // Far past any QR code; longer input is not read at all.
  constexpr std::size_t kMaxInputBytes = 64 * 1024;
  if (json.size() > kMaxInputBytes) return std::unexpected(CryptoError::decodeFailed);
  auto envelope =
      decodeJson<APISetupEnvelope>(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
  if (!envelope) return std::unexpected(CryptoError::decodeFailed);
  return validatePayload(envelope->kelmoraSetup);
}

std::expected<APISetupPayload, CryptoError> validatePayload(const APISetupPayload& payload) {
  // Checked first, so a payload of another version reports unsupportedVersion whatever else is
  // wrong with it.
  if (payload.version != formatVersion) return std::unexpected(CryptoError::unsupportedVersion);
  // Trimmed values go into this copy and not back into the input. buildEnvelope seals over the
  // trimmed name and endpoint, so opening needs the same form.
  APISetupPayload valid = payload;
  valid.name = trimmingWhitespaceAndNewlines(payload.name);
  auto endpoint = validateHTTPSEndpoint(payload.endpoint);
  if (!endpoint) return std::unexpected(endpoint.error());
  valid.endpoint = std::move(*endpoint);
  if (valid.name.empty()) return std::unexpected(CryptoError::emptyField);
  const APISetupAuth& auth = payload.auth;
  // All three must equal the constants exactly, so a scanned payload cannot pick its own round
  // count, and decryptPayload later derives with the fixed one.
  if (auth.type != "bearer" || auth.kdf != kdfName || auth.iterations != iterations)
    return std::unexpected(CryptoError::invalidParameters);
  const auto salt = base64UrlDecode(auth.salt);
  const auto nonce = base64UrlDecode(auth.nonce);
  const auto ciphertext = base64UrlDecode(auth.ciphertext);
  const auto tag = base64UrlDecode(auth.tag);
  // Sizes are those of the decoded bytes, not of the Base64 text. The ciphertext may have any
  // length but zero, as encryptAPIKey refuses an empty key. Each null test has to stand before the
  // dereference beside it.
  if (!salt || salt->size() != saltByteCount || !nonce || nonce->size() != nonceByteCount || !ciphertext ||
      ciphertext->empty() || !tag || tag->size() != tagByteCount)
    return std::unexpected(CryptoError::invalidParameters);
  if (payload.connectionId) {
    std::string id = trimmingWhitespaceAndNewlines(*payload.connectionId);
    // A blank identifier counts as none here, whereas buildEnvelope answers a blank one with
    // invalidParameters.
    if (id.empty()) {
      valid.connectionId.reset();
    } else {
      if (!isValidConnectionId(id)) return std::unexpected(CryptoError::invalidParameters);
      valid.connectionId = std::move(id);
    }
  }
  valid.version = formatVersion;
  return valid;
}

std::expected<std::string, CryptoError> validateHTTPSEndpoint(std::string_view endpoint) {
  std::string trimmed = trimmingWhitespaceAndNewlines(endpoint);
  if (trimmed.empty()) return std::unexpected(CryptoError::emptyField);
  const auto url = CaptureURL::parse(trimmed);
  if (!url || url->scheme() != "https" || url->host().empty())
    return std::unexpected(CryptoError::invalidEndpoint);
  // The parsed URL serves the checks alone. The text goes out as written because makeAAD binds its
  // exact bytes, and a rewritten form would no longer match the seal.
  return trimmed;
}

// Accepts the 8-4-4-4-12 hex layout in either letter case, with white space around it ignored; the
// hyphens sit at indexes 8, 13, 18 and 23.
bool isValidServiceUUID(std::string_view text) {
  const std::string lower = lowercased(trimmingWhitespaceAndNewlines(text));
  if (lower.size() != 36) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const char c = lower[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!isLowerHex(c)) {
      return false;
    }
  }
  // Index 14 opens the third group and holds the UUID version, which must be 4; index 19 opens the
  // fourth group and holds the variant. A third group of 42d3 with a fourth of a456 passes, while
  // 12d3 in the third fails.
  return lower[14] == '4' && (lower[19] == '8' || lower[19] == '9' || lower[19] == 'a' || lower[19] == 'b');
}

bool isValidConnectionId(std::string_view text) {
  const std::string trimmed = trimmingWhitespaceAndNewlines(text);
  if (isValidServiceUUID(trimmed)) return true;
  // Counted in bytes, which equal characters for text that gets through the ASCII loop below:
  // "a-1" passes, "ab" is too short.
  if (trimmed.size() < 3 || trimmed.size() > 128) return false;
  for (const char c : trimmed) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::expected<std::string, CryptoError> generateSetupCode() {
  // Ties the rejection limit to the alphabet: another size stops the build here instead of skewing
  // the draw.
  static_assert(setupCodeAlphabet.size() == 57);
  // 228 = 4 x 57: bytes from there up would favour the first characters.
  constexpr unsigned kRejectFrom = 228;
  std::string code;
  while (code.size() < setupCodeLength) {
    std::uint8_t byte = 0;
    if (!fillSecureRandom({&byte, 1})) {
      // The characters drawn so far are wiped before the error goes out.
      cleanseBytes(code);
      return std::unexpected(CryptoError::encryptFailed);
    }
    // Each of the 57 characters is reached by exactly four byte values. Byte 227 gives 227 % 57 =
    // 56, the last character, while 228 is drawn again; the loop goes on until twelve characters
    // are kept.
    if (byte >= kRejectFrom) continue;
    code.push_back(setupCodeAlphabet[byte % setupCodeAlphabet.size()]);
  }
  return code;
}

// Letter case is kept, because the alphabet holds upper and lower case as different characters.
std::string normalizeSetupCode(std::string_view code) {
  std::string out;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(code.size());
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(code.data(), i, length, c);
    // Ill-formed bytes give a negative c and are kept, so isValidNormalizedSetupCode rejects the
    // code instead of the bytes vanishing unnoticed.
    if (c == '-' || (c >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(c)))) continue;
    out.append(code.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

bool isValidNormalizedSetupCode(std::string_view code) {
  // A byte count is enough here: the alphabet is pure ASCII, so a code with longer characters
  // fails one of the two tests.
  if (code.size() != setupCodeLength) return false;
  for (const char c : code)
    if (setupCodeAlphabet.find(c) == std::string_view::npos) return false;
  return true;
}

std::string formatSetupCodeForDisplay(std::string_view code) {
  const std::string normalised = normalizeSetupCode(code);
  // Counted in characters: a code typed with letters outside ASCII is shown without hyphens.
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(normalised.size()); ++count) {
    UChar32 c = 0;
    U8_NEXT(normalised.data(), i, static_cast<std::int32_t>(normalised.size()), c);
  }
  // When both counts are 12, every step above consumed one byte, so the cuts below cannot split a
  // multi-byte character. The alphabet is not consulted, so a mistyped code of the right length is
  // still grouped.
  if (count != static_cast<std::int32_t>(setupCodeLength) || normalised.size() != setupCodeLength)
    return normalised;
  return normalised.substr(0, 4) + "-" + normalised.substr(4, 4) + "-" + normalised.substr(8, 4);
}

std::expected<SecretBytes, CryptoError> deriveKey(std::string_view password,
                                                  std::span<const std::uint8_t> salt, std::int64_t count) {
  // The range test must come before the cast below, which would turn a negative count into a huge
  // unsigned one.
  if (password.empty() || salt.size() != saltByteCount || count <= 0 || count > INT_MAX)
    return std::unexpected(CryptoError::invalidParameters);
  auto key = pbkdf2HmacSha256(password, salt, static_cast<std::uint64_t>(count), keyByteCount);
  if (!key) return std::unexpected(CryptoError::encryptFailed);
  return std::move(*key);
}

// Joins the fields as given, without trimming, so callers pass the trimmed forms. The separators
// mark where the name ends: without them, name "ab" with endpoint "c" and name "a" with endpoint
// "bc" would give the same bytes. A 3-byte name and a 20-byte endpoint come to 16 + 1 + 3 + 1 + 20
// = 41 bytes.
std::vector<std::uint8_t> makeAAD(std::string_view name, std::string_view endpoint) {
  std::vector<std::uint8_t> aad(aadPrefix.begin(), aadPrefix.end());
  aad.push_back(static_cast<std::uint8_t>(aadSeparator));
  aad.insert(aad.end(), name.begin(), name.end());
  aad.push_back(static_cast<std::uint8_t>(aadSeparator));
  aad.insert(aad.end(), endpoint.begin(), endpoint.end());
  return aad;
}

std::expected<SealedAPIKey, CryptoError> encryptAPIKey(std::string_view apiKey,
                                                       std::string_view setupCodeNormalized,
                                                       std::string_view name, std::string_view endpoint,
                                                       std::span<const std::uint8_t> salt,
                                                       std::span<const std::uint8_t> nonce,
                                                       std::int64_t count) {
  // Expects a code already passed through normalizeSetupCode; one that still has hyphens is
  // refused. These checks stand before the derivation, which is the slow step.
  if (!isValidNormalizedSetupCode(setupCodeNormalized)) return std::unexpected(CryptoError::invalidSetupCode);
  if (apiKey.empty()) return std::unexpected(CryptoError::emptyField);
  if (salt.size() != saltByteCount || nonce.size() != nonceByteCount)
    return std::unexpected(CryptoError::invalidParameters);
  auto key = deriveKey(setupCodeNormalized, salt, count);
  if (!key) return std::unexpected(key.error());
  auto sealed = aes256GcmSeal(key->span(), nonce, makeAAD(name, endpoint), bytesOf(apiKey));
  if (!sealed) return std::unexpected(CryptoError::encryptFailed);
  return SealedAPIKey{std::move(sealed->ciphertext), sealed->tag};
}

std::expected<std::string, CryptoError> decryptAPIKey(
    std::span<const std::uint8_t> ciphertext, std::span<const std::uint8_t> tag,
    std::string_view setupCodeNormalized, std::string_view name, std::string_view endpoint,
    std::span<const std::uint8_t> salt, std::span<const std::uint8_t> nonce, std::int64_t count) {
  if (!isValidNormalizedSetupCode(setupCodeNormalized)) return std::unexpected(CryptoError::invalidSetupCode);
  // The tag arrives as a span of unknown length, unlike the fixed array that encryptAPIKey
  // returns, so its size is tested too.
  if (salt.size() != saltByteCount || nonce.size() != nonceByteCount || tag.size() != tagByteCount)
    return std::unexpected(CryptoError::invalidParameters);
  auto key = deriveKey(setupCodeNormalized, salt, count);
  if (!key) return std::unexpected(key.error());
  auto opened = aes256GcmOpen(key->span(), nonce, makeAAD(name, endpoint), ciphertext, tag);
  // A wrong code, a changed name or endpoint and a damaged ciphertext all fail the GCM tag check,
  // and the caller gets the same decryptFailed for each. The UTF-8 test runs only on plaintext
  // that passed that check.
  if (!opened || !isValidUtf8(opened->view())) return std::unexpected(CryptoError::decryptFailed);
  return std::string(opened->view());
}

std::expected<APISetupEnvelope, CryptoError> buildEnvelope(std::string_view name, std::string_view endpoint,
                                                           std::optional<std::string_view> connectionId,
                                                           std::string_view apiKey,
                                                           std::string_view setupCodeRaw,
                                                           std::optional<std::vector<std::uint8_t>> salt,
                                                           std::optional<std::vector<std::uint8_t>> nonce) {
  std::optional<std::string> trimmedId;
  if (connectionId) {
    trimmedId = trimmingWhitespaceAndNewlines(*connectionId);
    if (!isValidConnectionId(*trimmedId)) return std::unexpected(CryptoError::invalidParameters);
  }
  // The trimmed name and endpoint are both sealed and stored. Sealing the raw forms would break
  // opening, because validatePayload trims before decryptPayload rebuilds the associated data.
  const std::string trimmedName = trimmingWhitespaceAndNewlines(name);
  auto trimmedEndpoint = validateHTTPSEndpoint(endpoint);
  if (!trimmedEndpoint) return std::unexpected(trimmedEndpoint.error());
  if (trimmedName.empty()) return std::unexpected(CryptoError::emptyField);
  // From here on this string holds the setup code, so each later return is preceded by a wipe.
  std::string code = normalizeSetupCode(setupCodeRaw);
  if (!isValidNormalizedSetupCode(code)) {
    cleanseBytes(code);
    return std::unexpected(CryptoError::invalidSetupCode);
  }
  std::optional<std::vector<std::uint8_t>> saltBytes =
      salt ? std::move(salt) : secureRandomBytes(saltByteCount);
  // Not drawn when the salt already failed. A supplied salt or nonce of the wrong size is caught
  // later, by encryptAPIKey, as invalidParameters.
  std::optional<std::vector<std::uint8_t>> nonceBytes =
      saltBytes ? (nonce ? std::move(nonce) : secureRandomBytes(nonceByteCount)) : std::nullopt;
  if (!saltBytes || !nonceBytes) {
    cleanseBytes(code);
    return std::unexpected(CryptoError::encryptFailed);
  }
  // Uses the constant round count, since validatePayload accepts no other.
  auto sealed =
      encryptAPIKey(apiKey, code, trimmedName, *trimmedEndpoint, *saltBytes, *nonceBytes, iterations);
  // Wiped before the result is examined, which covers success and failure alike.
  cleanseBytes(code);
  if (!sealed) return std::unexpected(sealed.error());
  APISetupEnvelope envelope;
  // A reference into the envelope, so filling it fills the value returned.
  APISetupPayload& payload = envelope.kelmoraSetup;
  payload.version = formatVersion;
  payload.name = trimmedName;
  // Moved only now, because encryptAPIKey had to read the endpoint first.
  payload.endpoint = std::move(*trimmedEndpoint);
  payload.connectionId = std::move(trimmedId);
  // Filled by position in the member order of APISetupAuth. Six of the seven members are strings,
  // so two swapped entries would still compile.
  payload.auth = {"bearer",
                  std::string(kdfName),
                  iterations,
                  base64UrlEncode(*saltBytes),
                  base64UrlEncode(*nonceBytes),
                  base64UrlEncode(sealed->ciphertext),
                  base64UrlEncode(sealed->tag)};
  return envelope;
}

std::expected<std::string, CryptoError> decryptPayload(const APISetupPayload& payload,
                                                       std::string_view setupCodeRaw) {
  // Runs even on a payload that came from parseQRJSON, so one built by hand meets the same rules
  // and is trimmed the same way. Everything below reads valid, not payload.
  auto valid = validatePayload(payload);
  if (!valid) return std::unexpected(valid.error());
  std::string code = normalizeSetupCode(setupCodeRaw);
  const auto salt = base64UrlDecode(valid->auth.salt);
  const auto nonce = base64UrlDecode(valid->auth.nonce);
  const auto ciphertext = base64UrlDecode(valid->auth.ciphertext);
  const auto tag = base64UrlDecode(valid->auth.tag);
  // Starts as an error, so the path where a field does not decode also reaches the wipe below with
  // a result to return.
  std::expected<std::string, CryptoError> result = std::unexpected(CryptoError::invalidParameters);
  if (salt && nonce && ciphertext && tag) {
    // The code is judged without returning, so that an invalid one is wiped as well.
    result = isValidNormalizedSetupCode(code)
                 ? decryptAPIKey(*ciphertext, *tag, code, valid->name, valid->endpoint, *salt, *nonce,
                                 valid->auth.iterations)
                 : std::unexpected(CryptoError::invalidSetupCode);
  }
  cleanseBytes(code);
  return result;
}

}  // namespace APISetupCrypto

}  // namespace kelmora

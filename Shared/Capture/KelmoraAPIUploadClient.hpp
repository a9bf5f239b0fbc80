#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Capture/CaptureURL.hpp"
#include "Shared/Capture/HttpTransport.hpp"
#include "Shared/Capture/KelmoraAPIClientError.hpp"
#include "Shared/Foundation/CancelFlag.hpp"

namespace kelmora {

struct KelmoraAPIUploadHTTPResult {
  std::int64_t statusCode = 0;
  std::vector<std::uint8_t> body;
  bool operator==(const KelmoraAPIUploadHTTPResult&) const = default;
};

// The multipart body of one upload: parts "image", "payload" (payload.json) and, when the meta record
// is present and not empty, "kelmoraMeta" (kelmoraMeta.json), delimited by `boundary`.
struct KelmoraMultipartBody {
  std::string boundary;
  std::vector<std::uint8_t> bytes;
};

namespace KelmoraMultipart {
// The filename as it may stand inside the quoted header parameter: '"', CR and LF percent-encoded
// (RFC 7578 section 4.2), everything else as given.
std::string quotedFilename(std::string_view filename);
// `mimeType` when it is type/subtype of token characters, else "application/octet-stream".
std::string safeContentType(std::string_view mimeType);
// A new "kelmora-<UUID>" boundary per call; drawn again in the unlikely case it occurs in a part.
KelmoraMultipartBody build(std::span<const std::uint8_t> imageData, std::string_view filename,
                           std::string_view mimeType, std::span<const std::uint8_t> payloadJSON,
                           const std::optional<std::vector<std::uint8_t>>& kelmoraMetaJSON);
// `build` with a given boundary (no check that it is absent from the parts).
std::vector<std::uint8_t> buildWithBoundary(std::string_view boundary,
                                            std::span<const std::uint8_t> imageData,
                                            std::string_view filename, std::string_view mimeType,
                                            std::span<const std::uint8_t> payloadJSON,
                                            const std::optional<std::vector<std::uint8_t>>& kelmoraMetaJSON);
}  // namespace KelmoraMultipart

// Uploads one capture as a multipart POST. Synchronous on the caller's thread; a set `cancel` ends the
// call with `cancelled`. Keeps nothing between calls. The transport must outlive the client.
class KelmoraAPIUploadClient {
 public:
  static constexpr std::chrono::milliseconds defaultTimeout{60'000};

  explicit KelmoraAPIUploadClient(HttpTransport& transport,
                                  std::chrono::milliseconds timeout = defaultTimeout)
      : transport_(transport), timeout_(timeout) {}

  // missingCredential (blank token) and invalidEndpoint (not https) before any connection, and
  // invalidRequest for a token or key with CR, LF or NUL; timeout, cancelled, unreachable for transport
  // failures; httpRedirect for 3xx. Every other status comes back in the result.
  std::expected<KelmoraAPIUploadHTTPResult, KelmoraAPIClientError> uploadResult(
      const CaptureURL& url, std::string_view bearerToken, std::span<const std::uint8_t> imageData,
      std::string_view filename, std::string_view mimeType, std::span<const std::uint8_t> payloadJSON,
      std::string_view idempotencyKey, const std::optional<std::vector<std::uint8_t>>& kelmoraMetaJSON,
      const CancelFlag* cancel = nullptr) const;

  std::expected<std::int64_t, KelmoraAPIClientError> upload(
      const CaptureURL& url, std::string_view bearerToken, std::span<const std::uint8_t> imageData,
      std::string_view filename, std::string_view mimeType, std::span<const std::uint8_t> payloadJSON,
      std::string_view idempotencyKey, const std::optional<std::vector<std::uint8_t>>& kelmoraMetaJSON,
      const CancelFlag* cancel = nullptr) const;

  static bool isSuccessfulHTTPStatus(std::int64_t status) { return status >= 200 && status <= 299; }

 private:
  HttpTransport& transport_;
  std::chrono::milliseconds timeout_;
};

}  // namespace kelmora

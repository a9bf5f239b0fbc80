/*
 * Builds a multipart/form-data body in memory and sends it as a single HTTPS POST. The body writer
 * appends raw bytes part by part, while the builder around it first draws a boundary that none of
 * the parts contains. The client checks its inputs before building anything, hands the request to
 * the transport, and turns transport failures and 3xx answers into error values. The boundary
 * travels twice, in the Content-Type header and in the body, and the two must be identical for the
 * server to split the parts.
 */
#include "Shared/Capture/KelmoraAPIUploadClient.hpp"

#include <algorithm>
#include <cstring>

#include "Shared/Capture/KelmoraAPIClient.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

using Kind = KelmoraAPIClientError::Kind;

namespace KelmoraMultipart {

namespace {

// Accepts visible ASCII (33 to 126) minus the separators listed. Space and semicolon are therefore
// out, so a type with parameters such as "image/jpeg; q=1" does not pass. Bytes of non-ASCII text
// fail the range test whether char is signed (negative) or unsigned (above 126).
bool isTokenChar(char c) {
  if (c <= 32 || c >= 127) return false;
  return std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

// resize and memcpy rather than insert: g++ 12 at -O3 takes the inlined range insert of a short literal
// for an overflow (-Wstringop-overflow).
void appendRaw(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
  // An empty span or view may carry a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (size == 0) return;
  const std::size_t at = out.size();
  // The resize may move the buffer, so the write position is kept as an offset and data() is read
  // only afterwards. For the same reason `data` must not point into `out`.
  out.resize(at + size);
  std::memcpy(out.data() + at, data, size);
}
void append(std::vector<std::uint8_t>& out, std::string_view text) {
  appendRaw(out, text.data(), text.size());
}
void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  appendRaw(out, bytes.data(), bytes.size());
}

bool occursIn(std::span<const std::uint8_t> haystack, std::string_view needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace

std::string quotedFilename(std::string_view filename) {
  std::string out;
  for (const char c : filename) {
    // A bare quote would end the filename parameter, and a CR or LF would start a new header line
    // inside the part. For example, a"b.jpg becomes a%22b.jpg.
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out.push_back(c);
  }
  return out;
}

std::string safeContentType(std::string_view mimeType) {
  const std::size_t slash = mimeType.find('/');
  // The two length tests are needed because all_of is true for an empty range: without them
  // "image/" and "/png" would pass. A second slash fails too, since '/' is not a token character.
  const bool valid =
      slash != std::string_view::npos && slash > 0 && slash + 1 < mimeType.size() &&
      std::all_of(mimeType.begin(), mimeType.begin() + static_cast<std::ptrdiff_t>(slash), isTokenChar) &&
      std::all_of(mimeType.begin() + static_cast<std::ptrdiff_t>(slash) + 1, mimeType.end(), isTokenChar);
  return valid ? std::string(mimeType) : std::string("application/octet-stream");
}

std::vector<std::uint8_t> buildWithBoundary(std::string_view boundary,
                                            std::span<const std::uint8_t> imageData,
                                            std::string_view filename, std::string_view mimeType,
                                            std::span<const std::uint8_t> payloadJSON,
                                            const std::optional<std::vector<std::uint8_t>>& kelmoraMetaJSON) {
  constexpr std::string_view crlf = "\r\n";
  std::vector<std::uint8_t> body;
  // The extra 512 bytes are room for delimiters and part headers. It is only a reservation; a long
  // filename makes the vector grow as usual.
  body.reserve(imageData.size() + payloadJSON.size() + (kelmoraMetaJSON ? kelmoraMetaJSON->size() : 0) + 512);
  auto delimiter = [&] {
    append(body, "--");
    append(body, boundary);
    append(body, crlf);
  };
  delimiter();
  append(body, "Content-Disposition: form-data; name=\"image\"; filename=\"");
  append(body, quotedFilename(filename));
  append(body, "\"\r\nContent-Type: ");
  append(body, safeContentType(mimeType));
  // The first CRLF ends the Content-Type line and the second forms the empty line that separates
  // part headers from content.
  append(body, "\r\n\r\n");
  append(body, imageData);
  // In multipart syntax the CRLF before a delimiter belongs to the delimiter, so the server gets
  // the image bytes back without two extra bytes at the end.
  append(body, crlf);
  delimiter();
  append(body, "Content-Disposition: form-data; name=\"payload\"; filename=\"payload.json\"\r\n");
  append(body, "Content-Type: application/json\r\n\r\n");
  append(body, payloadJSON);
  append(body, crlf);
  // An empty record is treated like an absent one, so no part without content is sent.
  if (kelmoraMetaJSON && !kelmoraMetaJSON->empty()) {
    delimiter();
    append(body, "Content-Disposition: form-data; name=\"kelmoraMeta\"; filename=\"kelmoraMeta.json\"\r\n");
    append(body, "Content-Type: application/json\r\n\r\n");
    append(body, *kelmoraMetaJSON);
    append(body, crlf);
  }
  // The two dashes after the boundary mark the end of the whole body; a plain delimiter here would
  // announce another part.
  append(body, "--");
  append(body, boundary);
  append(body, "--\r\n");
  return body;
}

KelmoraMultipartBody build(std::span<const std::uint8_t> imageData, std::string_view filename,
                           std::string_view mimeType, std::span<const std::uint8_t> payloadJSON,
                           const std::optional<std::vector<std::uint8_t>>& kelmoraMetaJSON) {
  std::string boundary;
  // A part that holds the boundary would end early at the server; with a random UUID this is a matter
  // of a crafted image, not of chance, so draw until none does.
  do {
    boundary = "kelmora-" + UUID::random().string();
  } while (occursIn(imageData, boundary) || occursIn(payloadJSON, boundary) ||
           (kelmoraMetaJSON && occursIn(*kelmoraMetaJSON, boundary)));
  return {boundary, buildWithBoundary(boundary, imageData, filename, mimeType, payloadJSON, kelmoraMetaJSON)};
}

}  // namespace KelmoraMultipart

std::expected<KelmoraAPIUploadHTTPResult, KelmoraAPIClientError> KelmoraAPIUploadClient::uploadResult(
    const CaptureURL& url, std::string_view bearerToken, std::span<const std::uint8_t> imageData,
    std::string_view filename, std::string_view mimeType, std::span<const std::uint8_t> payloadJSON,
    std::string_view idempotencyKey, const std::optional<std::vector<std::uint8_t>>& kelmoraMetaJSON,
    const CancelFlag* cancel) const {
  // Trimming comes first, so a token pasted with a trailing newline is usable and one made only of
  // whitespace counts as missing. A line break in the middle survives the trim and is refused
  // below.
  const std::string token = trimmingWhitespaceAndNewlines(bearerToken);
  if (token.empty()) return std::unexpected(Kind::missingCredential);
  if (url.scheme() != "https") return std::unexpected(Kind::invalidEndpoint);
  // The key is checked as given, without trimming, so a trailing newline in it refuses the
  // request.
  if (!isSafeHeaderValue(token) || !isSafeHeaderValue(idempotencyKey))
    return std::unexpected(Kind::invalidRequest);

  KelmoraMultipartBody multipart =
      KelmoraMultipart::build(imageData, filename, mimeType, payloadJSON, kelmoraMetaJSON);
  HttpRequest request;
  request.method = "POST";
  request.url = url.string();
  request.headers = {{"Authorization", "Bearer " + token},
                     {"Content-Type", "multipart/form-data; boundary=" + multipart.boundary},
                     {"Idempotency-Key", std::string(idempotencyKey)}};
  // Only the bytes are moved, which avoids a second copy of the image. The boundary was already
  // copied into the header above.
  request.body = std::move(multipart.bytes);
  request.timeout = timeout_;
  auto response = transport_.perform(request, cancel);
  if (!response) {
    // Each bare Kind becomes a full error through the implicit constructor of
    // KelmoraAPIClientError, with status 0 and empty texts.
    switch (response.error().kind) {
      case HttpTransportFailure::Kind::timedOut:
        return std::unexpected(Kind::timeout);
      case HttpTransportFailure::Kind::cancelled:
        return std::unexpected(Kind::cancelled);
      case HttpTransportFailure::Kind::responseTooLarge:
        return std::unexpected(Kind::invalidResponse);
      default:
        return std::unexpected(Kind::unreachable);
    }
  }
  // Only redirects become errors here. A 404 or 500 is returned as a result with its body, so
  // callers must test the status themselves, for instance with isSuccessfulHTTPStatus.
  if (response->status >= 300 && response->status <= 399)
    return std::unexpected(KelmoraAPIClientError::withStatus(Kind::httpRedirect, response->status));
  return KelmoraAPIUploadHTTPResult{response->status, std::move(response->body)};
}

std::expected<std::int64_t, KelmoraAPIClientError> KelmoraAPIUploadClient::upload(
    const CaptureURL& url, std::string_view bearerToken, std::span<const std::uint8_t> imageData,
    std::string_view filename, std::string_view mimeType, std::span<const std::uint8_t> payloadJSON,
    std::string_view idempotencyKey, const std::optional<std::vector<std::uint8_t>>& kelmoraMetaJSON,
    const CancelFlag* cancel) const {
  // Same checks and errors as uploadResult; the response body is dropped and only the status is
  // kept, which may still be a 4xx or 5xx.
  auto result = uploadResult(url, bearerToken, imageData, filename, mimeType, payloadJSON, idempotencyKey,
                             kelmoraMetaJSON, cancel);
  if (!result) return std::unexpected(result.error());
  return result->statusCode;
}

}  // namespace kelmora

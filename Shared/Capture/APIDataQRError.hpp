#pragma once

#include <cstdint>
#include <string_view>

namespace kelmora {

// Why a scanned data QR code was refused, while parsing or resolving it. Only `unsupportedVersion`
// carries a value (the version read, -1 when none could be read); equality compares it too.
struct APIDataQRError {
  enum class Code {
    unsupportedVersion,
    invalidJSON,
    missingKelmora,
    emptyKelmora,
    missingConnectionId,
    missingPath,
    missingMaxPhotos,
    missingData,
    invalidMaxPhotos,
    dataNotObject,
    unknownConnection,
    connectionDisabled,
    duplicateConnectionId,
    insecurePath,
    setupQRNotAllowed,
    captureLimitReached,
    invalidImagePolicy,
  };

  Code code;
  std::int64_t version = 0;

  constexpr APIDataQRError(Code c) : code(c) {}  // NOLINT(google-explicit-constructor): cases read as values
  static constexpr APIDataQRError unsupportedVersion(std::int64_t read) {
    APIDataQRError error(Code::unsupportedVersion);
    error.version = read;
    return error;
  }

  // "UNSUPPORTED_VERSION", "INVALID_JSON", ...
  std::string_view errorCode() const;
  // "api.data.error.unsupported_version", ...
  std::string_view localizationKey() const;

  friend bool operator==(const APIDataQRError& a, const APIDataQRError& b) {
    return a.code == b.code && (a.code != Code::unsupportedVersion || a.version == b.version);
  }
};

}  // namespace kelmora

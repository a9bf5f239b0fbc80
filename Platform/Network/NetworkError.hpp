#pragma once

#include <string>

namespace kelmora {

// The error a connection, a listener or a send reports. `posix` carries an errno value (ENOTCONN,
// ECONNREFUSED, ETIMEDOUT …); `tls` carries a TLS failure with OpenSSL's reason text; `invalidArgument`
// marks parameters that cannot be used (an unreadable identity, an unparsable address).
struct NetworkError {
  enum class Domain { posix, tls, invalidArgument };

  Domain domain = Domain::posix;
  int code = 0;
  std::string detail;

  static NetworkError posix(int code);
  static NetworkError tls(std::string detail);
  static NetworkError invalidArgument(std::string detail);

  // A sentence for logs and status lines. Never contains key material.
  std::string description() const;

  friend bool operator==(const NetworkError&, const NetworkError&) = default;
};

}  // namespace kelmora

#include "Platform/Network/NetworkError.hpp"

#include <cstring>
#include <utility>

namespace kelmora {

NetworkError NetworkError::posix(int code) {
  return {Domain::posix, code, {}};
}

NetworkError NetworkError::tls(std::string detail) {
  return {Domain::tls, 0, std::move(detail)};
}

NetworkError NetworkError::invalidArgument(std::string detail) {
  return {Domain::invalidArgument, 0, std::move(detail)};
}

std::string NetworkError::description() const {
  switch (domain) {
    case Domain::posix: {
      char buffer[128];
      // The GNU strerror_r returns the text, which may or may not live in the buffer.
      const char* text = strerror_r(code, buffer, sizeof buffer);
      return std::string(text) + " (" + std::to_string(code) + ")";
    }
    case Domain::tls:
      return "TLS error: " + detail;
    case Domain::invalidArgument:
      return "Invalid network parameters: " + detail;
  }
  return {};
}

}  // namespace kelmora

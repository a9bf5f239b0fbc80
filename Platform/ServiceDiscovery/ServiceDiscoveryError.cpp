/*
 * Turns a service discovery error into one line of text: a fixed phrase for its kind, then the
 * detail if there is one.
 */
#include "Platform/ServiceDiscovery/ServiceDiscoveryError.hpp"

namespace kelmora {

std::string ServiceDiscoveryError::description() const {
  const char* what = "";
  switch (kind) {
    case Kind::daemonUnavailable:
      what = "Service discovery is unavailable";
      break;
    case Kind::disconnected:
      what = "Service discovery stopped";
      break;
    case Kind::invalidArgument:
      what = "Service description refused";
      break;
    case Kind::registrationFailed:
      what = "Service registration failed";
      break;
    case Kind::browseFailed:
      what = "Service browsing failed";
      break;
  }
  // Kind disconnected with detail "Daemon connection failed" gives "Service discovery stopped:
  // Daemon connection failed".
  return detail.empty() ? std::string(what) : std::string(what) + ": " + detail;
}

}  // namespace kelmora

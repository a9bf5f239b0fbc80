/*
 * Builds one record per flavor on first use and hands out references that stay valid while the
 * program runs. current() fixes the choice in code, so nothing switches it at run time. The two
 * text functions convert a flavor to its name and back.
 */
#include "Shared/Shell/KelmoraEnvironment.hpp"

#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Link/KelmoraBonjour.hpp"

namespace kelmora {

namespace {

// The signing team of the keychain names; the same for every installation of one build.
constexpr std::string_view kSigningTeamIdentifier = "KELMORA";

// Adds no separators, so the infix must bring its dots at both ends: ".mac.tls-key." gives the
// identifier, then ".mac.tls-key.KELMORA".
std::string keychainName(std::string_view infix) {
  return std::string(AppBrand::reverseDomainIdentifier) + std::string(infix) +
         std::string(kSigningTeamIdentifier);
}

}  // namespace

const KelmoraEnvironment& KelmoraEnvironment::release() {
  // The values follow the field order of the struct. All but the first are texts, so a swapped
  // pair would still compile.
  static const KelmoraEnvironment environment{Flavor::release,
                                              "Kelmora",
                                              std::string(KelmoraBonjour::serviceType),
                                              "Kelmora",
                                              "Kelmora",
                                              keychainName(".mac.tls-identity."),
                                              keychainName(".mac.tls-key.")};
  return environment;
}

const KelmoraEnvironment& KelmoraEnvironment::debug() {
  // The ".debug" in the infixes keeps the keychain names apart from the release ones.
  static const KelmoraEnvironment environment{Flavor::debug,
                                              "Kelmora Dev",
                                              "_kelmora-dev._tcp",
                                              "Kelmora Dev",
                                              "Kelmora Dev",
                                              keychainName(".mac.debug.tls-identity."),
                                              keychainName(".mac.debug.tls-key.")};
  return environment;
}

const KelmoraEnvironment& KelmoraEnvironment::current() {
  return release();
}

std::string_view rawValue(KelmoraEnvironment::Flavor flavor) {
  return flavor == KelmoraEnvironment::Flavor::debug ? "debug" : "release";
}

std::optional<KelmoraEnvironment::Flavor> flavorFromRawValue(std::string_view text) {
  if (text == "debug") return KelmoraEnvironment::Flavor::debug;
  if (text == "release") return KelmoraEnvironment::Flavor::release;
  return std::nullopt;
}

}  // namespace kelmora

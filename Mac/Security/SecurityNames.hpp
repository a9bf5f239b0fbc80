#pragma once

#include <string>
#include <string_view>

// The fixed names of the computer's TLS identity, compiled in and the same for every installation of
// one build: the key tag and certificate label in the keychain, and the user-defaults keys of the key's
// access marker.
namespace kelmora::SecurityNames {

inline constexpr std::string_view reverseDomainIdentifier = "app.kelmora";
inline constexpr std::string_view signingTeamIdentifier = "KELMORA";

inline const std::string identityLabel =
    std::string(reverseDomainIdentifier) + ".mac.tls-identity." + std::string(signingTeamIdentifier);
inline const std::string keyTag =
    std::string(reverseDomainIdentifier) + ".mac.tls-key." + std::string(signingTeamIdentifier);
inline const std::string probeIdentityLabel = identityLabel + ".acl-probe";
inline const std::string probeKeyTag = keyTag + ".acl-probe";

inline const std::string aclPolicyMarkerKey = std::string(reverseDomainIdentifier) + ".mac.tls-acl-policy";
inline const std::string aclPolicyMarkerCurrent = "teamid:" + std::string(signingTeamIdentifier) + "/v2";
inline const std::string aclPolicyMarkerV1 = "teamid:" + std::string(signingTeamIdentifier) + "/v1";
inline const std::string aclAutoRewriteGateKey =
    std::string(reverseDomainIdentifier) + ".mac.tls-acl-autorewrite";

}  // namespace kelmora::SecurityNames

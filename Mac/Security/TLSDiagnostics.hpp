#pragma once

#include <span>
#include <string>
#include <string_view>

// The two launch arguments that diagnose the TLS identity. "--tls-acl-probe" makes the listener start
// run TLSIdentityManager::runBrandNewKeyACLProbe(true) before it loads the real identity;
// "--tls-spike" changes nothing in the TLS code. Both exempt the launch from the one-instance rule.
namespace kelmora::TLSDiagnostics {

inline constexpr std::string_view aclProbeArgument = "--tls-acl-probe";
inline constexpr std::string_view spikeArgument = "--tls-spike";

bool requestsACLProbe(std::span<const std::string> arguments);
bool skipsSingleInstanceRule(std::span<const std::string> arguments);

}  // namespace kelmora::TLSDiagnostics

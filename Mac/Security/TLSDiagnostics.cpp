/*
 * Compares whole arguments exactly, so "--tls-acl-probe=1" counts as absent; the probe argument
 * satisfies both queries, the spike argument only the one about the single-instance rule.
 */
#include "Mac/Security/TLSDiagnostics.hpp"

#include <algorithm>

namespace kelmora::TLSDiagnostics {

namespace {
bool contains(std::span<const std::string> arguments, std::string_view wanted) {
  return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& a) { return a == wanted; });
}
}  // namespace

bool requestsACLProbe(std::span<const std::string> arguments) {
  return contains(arguments, aclProbeArgument);
}

bool skipsSingleInstanceRule(std::span<const std::string> arguments) {
  return contains(arguments, aclProbeArgument) || contains(arguments, spikeArgument);
}

}  // namespace kelmora::TLSDiagnostics

#pragma once

#include <string_view>

// Writes the build environment to the log once per process ("ENV flavor=", "ENV bundleID=",
// "ENV mainBonjour=" under the category "Environment"), so every log shows which build wrote it. Called
// at the end of launch and before the link's service type is first used; later calls do nothing.
// Any thread.
namespace kelmora::KelmoraEnvironmentLog {

void logCurrentOnce();

// The link's Bonjour service type of the current environment. Listener start, advertisement refresh and
// the browser read it here rather than from the constant, so the environment is in the log before the
// first line about the service.
std::string_view mainBonjourServiceType();

}  // namespace kelmora::KelmoraEnvironmentLog

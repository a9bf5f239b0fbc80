#pragma once

// Writes the build environment to the log once per process ("ENV flavor=", "ENV bundleID=",
// "ENV mainBonjour=" under the category "Environment"), so every log shows which build wrote it. Called
// at the end of launch and before the link's service type is first used; later calls do nothing.
// Any thread.
namespace kelmora::KelmoraEnvironmentLog {

void logCurrentOnce();

}  // namespace kelmora::KelmoraEnvironmentLog

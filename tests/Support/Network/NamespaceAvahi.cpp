#include "tests/Support/Network/NamespaceAvahi.hpp"

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/Support/Network/ChildProcess.hpp"

namespace kelmora::testing {
namespace {

using namespace std::chrono_literals;

bool daemonRuns() {
  return runProcess({"avahi-daemon", "-c"}, 5s).exitCode == 0;
}

}  // namespace

bool insideAvahiNamespace() {
  const char* flag = std::getenv("KELMORA_AVAHI_NETNS");
  return flag != nullptr && std::string(flag) == "1";
}

bool stopNamespaceAvahi() {
  if (!insideAvahiNamespace()) return false;
  runProcess({"avahi-daemon", "-k"}, 5s);
  // The daemon ends a moment after the signal and removes its pid file as it goes; a new one started
  // before that refuses to run.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (daemonRuns()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
  return true;
}

bool startNamespaceAvahi() {
  const char* conf = std::getenv("KELMORA_AVAHI_CONF");
  if (!insideAvahiNamespace() || conf == nullptr) return false;
  const auto started = runProcess({"avahi-daemon", "--no-drop-root", "--no-chroot", "-f", conf, "-D"}, 10s);
  return started.exitCode == 0 && daemonRuns();
}

}  // namespace kelmora::testing

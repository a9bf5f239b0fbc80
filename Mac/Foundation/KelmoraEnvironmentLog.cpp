/*
 * Logs the environment's flavor, bundle identifier and service type. mainBonjourServiceType()
 * passes through the same once-guard before it returns the type, so its callers need no logging
 * call of their own.
 */
#include "Mac/Foundation/KelmoraEnvironmentLog.hpp"

#include <mutex>

#include "Platform/Log/Logger.hpp"
#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Shell/KelmoraEnvironment.hpp"

namespace kelmora::KelmoraEnvironmentLog {

void logCurrentOnce() {
  static std::once_flag once;
  // Threads that arrive during the first call wait here, so none of them goes on before all three
  // lines are written.
  std::call_once(once, [] {
    const Logger log(std::string(AppBrand::reverseDomainIdentifier), "Environment");
    const KelmoraEnvironment& environment = KelmoraEnvironment::current();
    log.info("ENV", {logPublic("flavor", rawValue(environment.flavor))});
    log.info("ENV", {logPublic("bundleID", AppBrand::bundleIdentifier.empty() ? std::string_view("unknown")
                                                                              : AppBrand::bundleIdentifier)});
    log.info("ENV", {logPublic("mainBonjour", environment.mainBonjourServiceType)});
  });
}

std::string_view mainBonjourServiceType() {
  logCurrentOnce();
  return KelmoraEnvironment::current().mainBonjourServiceType;
}

}  // namespace kelmora::KelmoraEnvironmentLog

/*
 * Supplies one shared sink that passes decoding messages to a logger, both built on first use.
 */
#include "Mac/Foundation/ShootingDecodeLog.hpp"

#include <string>

#include "Platform/Log/Logger.hpp"
#include "Shared/Identity/AppBrand.hpp"

namespace kelmora::ShootingDecodeLog {

namespace {

const Logger& logger() {
  // Never deleted, so a line logged while statics are destroyed at exit still finds a live logger.
  static const Logger* logger = new Logger(std::string(AppBrand::reverseDomainIdentifier),
                                           std::string(LiveShootingSessionDecoding::kLogCategory));
  return *logger;
}

}  // namespace

const LiveShootingSessionDecoding::LogSink& sink() {
  static const LiveShootingSessionDecoding::LogSink write = [](auto level, const std::string& line) {
    // Every other level goes out as a notice.
    if (level == LiveShootingSessionDecoding::LogLevel::error) {
      logger().error(line);
    } else {
      logger().notice(line);
    }
  };
  return write;
}

}  // namespace kelmora::ShootingDecodeLog

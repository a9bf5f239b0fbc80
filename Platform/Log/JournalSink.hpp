#pragma once

#include <filesystem>

#include "Platform/Log/LogSink.hpp"

namespace kelmora {

// Sends each line to the systemd journal over its native datagram socket, with PRIORITY,
// SYSLOG_IDENTIFIER "kelmora", KELMORA_SUBSYSTEM, KELMORA_CATEGORY and MESSAGE fields. Lines are
// dropped silently while no journal listens.
class JournalSink final : public LogSink {
 public:
  static constexpr const char* defaultSocket = "/run/systemd/journal/socket";

  explicit JournalSink(std::filesystem::path socket = defaultSocket);
  ~JournalSink() override;
  JournalSink(const JournalSink&) = delete;
  JournalSink& operator=(const JournalSink&) = delete;

  // True when a journal socket exists at `socket`.
  static bool isAvailable(const std::filesystem::path& socket = defaultSocket);

  void write(const LogRecord& record) override;

 private:
  std::filesystem::path socket_;
  int fd_ = -1;
};

}  // namespace kelmora

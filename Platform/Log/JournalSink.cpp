#include "Platform/Log/JournalSink.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace kelmora {
namespace {

// Journal priorities are syslog's.
int priorityOf(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return 7;
    case LogLevel::info:
      return 6;
    case LogLevel::notice:
      return 5;
    case LogLevel::error:
      return 3;
    case LogLevel::fault:
      return 2;
  }
  return 6;
}

// A field in the journal's native form: "KEY=value\n", or the length-prefixed form for values that
// contain a line break.
void appendField(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  if (value.find('\n') == std::string_view::npos) {
    out += '=';
    out += value;
  } else {
    out += '\n';
    std::uint64_t size = value.size();
    for (int i = 0; i < 8; ++i) out += static_cast<char>((size >> (8 * i)) & 0xff);
    out += value;
  }
  out += '\n';
}

}  // namespace

JournalSink::JournalSink(std::filesystem::path socket)
    : socket_(std::move(socket)), fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}

JournalSink::~JournalSink() {
  if (fd_ >= 0) ::close(fd_);
}

bool JournalSink::isAvailable(const std::filesystem::path& socket) {
  struct stat info {};
  return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

void JournalSink::write(const LogRecord& record) {
  sockaddr_un address{};
  if (fd_ < 0 || socket_.native().size() >= sizeof(address.sun_path)) return;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_.c_str(), socket_.native().size());

  // A datagram beyond the socket's limit would be refused whole; a very long line is cut instead.
  constexpr std::size_t maxMessage = 48 * 1024;
  std::string datagram;
  appendField(datagram, "PRIORITY", std::to_string(priorityOf(record.level)));
  appendField(datagram, "SYSLOG_IDENTIFIER", "kelmora");
  appendField(datagram, "KELMORA_SUBSYSTEM", record.subsystem);
  appendField(datagram, "KELMORA_CATEGORY", record.category);
  appendField(datagram, "MESSAGE", record.text.substr(0, maxMessage));
  ::sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
           sizeof(address));
}

}  // namespace kelmora

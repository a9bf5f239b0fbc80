#include "Platform/Network/IoRuntime.hpp"

#include <openssl/err.h>

#include <algorithm>
#include <asio/error.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/ssl/error.hpp>
#include <cerrno>
#include <thread>
#include <vector>

namespace kelmora::network_detail {

namespace {

struct Runtime {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};

  Runtime() {
    // Two threads let the two directions of a busy connection, or two connections, encrypt at once.
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 2u);
    for (unsigned i = 0; i < count; ++i) {
      std::thread([this] { io.run(); }).detach();
    }
  }
};

}  // namespace

asio::io_context& ioContext() {
  // Never destroyed: handlers may still run while static objects of other files are torn down.
  static Runtime* runtime = new Runtime;
  return runtime->io;
}

bool isEndOfStream(const asio::error_code& code) {
  return code == asio::error::eof || code == asio::ssl::error::stream_truncated;
}

NetworkError errorFrom(const asio::error_code& code) {
  if (code.category() == asio::error::get_system_category()) {
    return NetworkError::posix(code.value());
  }
  if (code.category() == asio::error::get_ssl_category()) {
    const char* reason = ERR_reason_error_string(static_cast<unsigned long>(code.value()));
    return NetworkError::tls(reason != nullptr ? reason : code.message());
  }
  if (code == asio::error::eof) {
    return NetworkError::posix(ECONNRESET);
  }
  if (code == asio::error::host_not_found || code == asio::error::host_not_found_try_again) {
    return NetworkError::posix(EHOSTUNREACH);
  }
  return NetworkError::tls(code.message());
}

}  // namespace kelmora::network_detail

#include "Platform/Network/IoRuntime.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <asio/error.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/ssl/error.hpp>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

namespace kelmora::network_detail {

namespace {

struct Runtime {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
  std::vector<std::thread> threads;

  Runtime() {
    // OpenSSL frees its tables from an exit handler. Ours must run before it (exit handlers run in
    // reverse order), or a connection torn down on an I/O thread during exit touches freed state.
    OPENSSL_init_ssl(0, nullptr);
    // Two threads let the two directions of a busy connection, or two connections, encrypt at once.
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 2u);
    for (unsigned i = 0; i < count; ++i) {
      threads.emplace_back([this] { io.run(); });
    }
  }

  // At exit the handlers still queued are dropped (the process is going); the one running finishes.
  void stopAtExit() {
    io.stop();
    for (auto& thread : threads) {
      if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();  // exit called from a handler: that thread cannot wait for itself
      } else if (thread.joinable()) {
        thread.join();
      }
    }
  }
};

Runtime* makeRuntime() {
  static Runtime* made = nullptr;
  made = new Runtime;
  std::atexit([] { made->stopAtExit(); });
  return made;
}

Runtime* ioRuntime() {
  // Never destroyed: it is stopped at exit instead, so no handler outlives what it uses.
  static Runtime* runtime = makeRuntime();
  return runtime;
}

}  // namespace

asio::io_context& ioContext() {
  return ioRuntime()->io;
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

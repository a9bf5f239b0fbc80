#include "Platform/Network/IoRuntime.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <asio/error.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/ssl/error.hpp>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/ProcessInfo/ProcessInfo.hpp"

namespace kelmora::network_detail {

namespace {

// One Asio context per thread, one thread per processor the process may use. A connection stays on the
// context it was given: its reads, decryption and writes run on one thread with its buffers in that core's
// cache, the connections of eight busy phones spread over eight cores, and no handler wakes a second thread.
struct Runtime {
  struct Lane {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
  };
  std::vector<std::unique_ptr<Lane>> lanes;
  std::vector<std::thread> threads;
  std::atomic<std::size_t> next{0};

  std::mutex ownMutex;  // guards the three below
  std::vector<std::unique_ptr<Lane>> ownLanes;
  std::vector<Lane*> freeOwnLanes;
  std::vector<std::thread> ownThreads;
  bool stopping = false;

  Runtime() {
    // OpenSSL frees its tables from an exit handler. Ours must run before it (exit handlers run in
    // reverse order), or a connection torn down on an I/O thread during exit touches freed state.
    OPENSSL_init_ssl(0, nullptr);
    const unsigned count = std::clamp(ProcessInfo::activeProcessorCount(), 2u, 64u);
    for (unsigned i = 0; i < count; ++i) {
      lanes.push_back(std::make_unique<Lane>());
    }
    for (auto& lane : lanes) {
      threads.emplace_back([context = &lane->io] { context->run(); });
    }
  }

  asio::io_context& nextContext() {
    return lanes[next.fetch_add(1, std::memory_order_relaxed) % lanes.size()]->io;
  }

  std::shared_ptr<asio::io_context> leaseOwnContext() {
    std::lock_guard lock(ownMutex);
    if (stopping) {
      return {std::shared_ptr<asio::io_context>{}, &nextContext()};  // exiting: no new threads
    }
    Lane* lane = nullptr;
    if (freeOwnLanes.empty()) {
      lane = ownLanes.emplace_back(std::make_unique<Lane>()).get();
      ownThreads.emplace_back([context = &lane->io] { context->run(); });
    } else {
      lane = freeOwnLanes.back();
      freeOwnLanes.pop_back();
    }
    // The runtime is never destroyed, so the lease may name it to hand the lane back.
    return {&lane->io, [this, lane](asio::io_context*) {
              std::lock_guard lock(ownMutex);
              freeOwnLanes.push_back(lane);
            }};
  }

  // At exit the handlers still queued are dropped (the process is going); the one running finishes.
  void stopAtExit() {
    for (auto& lane : lanes) {
      lane->io.stop();
    }
    {
      // A handler finishing on a leased thread may hand its lease back, which takes the lock: the
      // threads are joined outside it.
      std::lock_guard lock(ownMutex);
      stopping = true;
      for (auto& lane : ownLanes) {
        lane->io.stop();
      }
      threads.insert(threads.end(), std::make_move_iterator(ownThreads.begin()),
                     std::make_move_iterator(ownThreads.end()));
      ownThreads.clear();
    }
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
  return ioRuntime()->nextContext();
}

std::shared_ptr<asio::io_context> ownContext() {
  return ioRuntime()->leaseOwnContext();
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

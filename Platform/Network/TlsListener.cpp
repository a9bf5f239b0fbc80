/*
 * Binds a TCP port, accepts connections one at a time and hands each to the owner as an unstarted
 * TLS connection. `make` opens, binds and listens; `start` then reports `ready` and begins a chain
 * in which a successful accept launches the next. The strand orders work on the acceptor, the
 * pause timer and `finished`, while the mutex covers the handlers, executor and flags that callers
 * touch from their own threads. Callbacks look up their handler only when they run, so a cancel or
 * a changed handler still affects work already queued.
 */
#include "Platform/Network/TlsListener.hpp"

#include <asio/bind_executor.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "Platform/Network/IoRuntime.hpp"
#include "Platform/Network/TlsConnectionImpl.hpp"

namespace kelmora {

namespace {

using Kind = ListenerState::Kind;

// Accept errors that say "not now" rather than "never": out of descriptors or buffers, or a peer
// that gave up before we took its connection. The listener pauses briefly and goes on.
bool isTransient(const asio::error_code& code) {
  const int value = code.value();
  return code.category() == asio::error::get_system_category() &&
         (value == EMFILE || value == ENFILE || value == ENOBUFS || value == ENOMEM ||
          value == ECONNABORTED || value == EPROTO || value == EINTR);
}

}  // namespace

// Held by shared pointer because each pending accept, timer wait and posted task captures it,
// which keeps it alive after the `TlsListener` itself is gone.
struct TlsListener::Impl : std::enable_shared_from_this<TlsListener::Impl> {
  explicit Impl(std::shared_ptr<TlsParameters::Impl> parameters_)
      : parameters(std::move(parameters_)),
        strand(asio::make_strand(network_detail::ioContext())),
        acceptor(strand),
        pause(strand) {}

  void acceptNext();
  void report(ListenerState state);

  std::shared_ptr<TlsParameters::Impl> parameters;
  asio::strand<asio::io_context::executor_type> strand;
  asio::ip::tcp::acceptor acceptor;
  asio::steady_timer pause;
  std::uint16_t port = 0;

  std::mutex mutex;  // guards the fields below
  StateHandler stateHandler;
  ConnectionHandler connectionHandler;
  CallbackExecutor executor;
  bool started = false;
  bool cancelled = false;

  bool finished = false;  // strand only: failed or cancelled
};

void TlsListener::Impl::acceptNext() {
  // Each accepted socket goes to the next I/O context, where its connection lives.
  acceptor.async_accept(
      network_detail::ioContext(),
      asio::bind_executor(strand, [self = shared_from_this()](const asio::error_code& code,
                                                              asio::ip::tcp::socket socket) {
        // Closing the acceptor completes the pending accept with an error; testing this first
        // keeps a cancel from being reported as `failed`.
        if (self->finished) {
          return;
        }
        if (code) {
          if (isTransient(code)) {
            // When descriptors have run out, the connection stays in the backlog and an immediate
            // retry would fail again at once, so waiting 100 ms avoids a busy loop.
            self->pause.expires_after(std::chrono::milliseconds(100));
            self->pause.async_wait(asio::bind_executor(self->strand, [self](const asio::error_code& waited) {
              // Cancelling the timer can come too late for a wait that has already expired, whose
              // code is then clear; `finished` catches that case.
              if (!waited && !self->finished) {
                self->acceptNext();
              }
            }));
            return;
          }
          self->finished = true;
          asio::error_code ignored;
          self->acceptor.close(ignored);
          self->report({Kind::failed, network_detail::errorFrom(code)});
          return;
        }
        auto connection = std::make_shared<TlsConnection>(
            std::make_shared<TlsConnection::Impl>(self->parameters, std::move(socket)));
        CallbackExecutor target;
        {
          std::lock_guard lock(self->mutex);
          target = self->executor;
        }
        // `start` refuses an empty executor, so this one is empty only once the listener was
        // destroyed. The new connection is dropped and the chain of accepts ends.
        if (!target) {
          return;
        }
        target([self, connection = std::move(connection)]() mutable {
          ConnectionHandler handler;
          {
            std::lock_guard lock(self->mutex);
            if (self->cancelled) {
              return;  // dropping the last reference closes the connection
            }
            handler = self->connectionHandler;
          }
          // The handler runs outside the lock, so it may call `cancel` or replace a handler
          // without deadlocking.
          if (handler) {
            handler(std::move(connection));
          }
        });
        self->acceptNext();
      }));
}

// Tests `cancelled` twice, when the state is posted and again when the executor runs it, since a
// cancel may fall in between. Only the `cancelled` state itself passes after that.
void TlsListener::Impl::report(ListenerState state) {
  CallbackExecutor target;
  {
    std::lock_guard lock(mutex);
    if (cancelled && state.kind != Kind::cancelled) {
      return;
    }
    target = executor;
  }
  if (!target) {
    return;
  }
  target([self = shared_from_this(), state = std::move(state)] {
    StateHandler handler;
    {
      std::lock_guard lock(self->mutex);
      if (self->cancelled && state.kind != Kind::cancelled) {
        return;
      }
      handler = self->stateHandler;
    }
    if (handler) {
      handler(state);
    }
  });
}

std::expected<std::shared_ptr<TlsListener>, NetworkError> TlsListener::make(TlsParameters parameters,
                                                                            NetworkEndpoint address) {
  if (!parameters.impl()->isServer) {
    return std::unexpected(NetworkError::invalidArgument("a listener needs server parameters"));
  }
  auto impl = std::make_shared<Impl>(parameters.impl());
  asio::error_code code;
  asio::ip::tcp::endpoint endpoint;
  bool dualStack = false;
  if (address.host.empty()) {
    endpoint = asio::ip::tcp::endpoint(asio::ip::tcp::v6(), address.port);
    dualStack = true;
  } else {
    const auto ip = asio::ip::make_address(address.host, code);
    if (code) {
      return std::unexpected(NetworkError::invalidArgument("not a numeric address: " + address.host));
    }
    endpoint = asio::ip::tcp::endpoint(ip, address.port);
  }
  auto& acceptor = impl->acceptor;
  acceptor.open(endpoint.protocol(), code);
  if (code && dualStack) {
    // No IPv6 on this machine: every IPv4 address then.
    endpoint = asio::ip::tcp::endpoint(asio::ip::tcp::v4(), address.port);
    dualStack = false;
    code.clear();
    acceptor.open(endpoint.protocol(), code);
  }
  if (code) {
    return std::unexpected(network_detail::errorFrom(code));
  }
  // Set before the bind: with the option off, the one IPv6 socket also takes IPv4 clients, whose
  // addresses appear as mapped IPv6 ones.
  if (dualStack) {
    acceptor.set_option(asio::ip::v6_only(false), code);
  }
  acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), code);
  acceptor.bind(endpoint, code);
  // Skipped after a failed bind, so that `code` still holds the bind's error for the return below.
  if (!code) {
    acceptor.listen(asio::socket_base::max_listen_connections, code);
  }
  if (code) {
    return std::unexpected(network_detail::errorFrom(code));
  }
  impl->port = acceptor.local_endpoint(code).port();
  return std::shared_ptr<TlsListener>(new TlsListener(std::move(impl)));
}

TlsListener::TlsListener(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The task that `cancel` posts holds its own reference to the `Impl`, so the acceptor is still
// closed on the strand after this object is gone.
TlsListener::~TlsListener() {
  {
    std::lock_guard lock(impl_->mutex);
    // The owner is gone: its executor may be gone too, so nothing is posted any more.
    impl_->stateHandler = nullptr;
    impl_->connectionHandler = nullptr;
    impl_->executor = nullptr;
  }
  cancel();
}

void TlsListener::setStateHandler(StateHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->stateHandler = std::move(handler);
}

void TlsListener::setNewConnectionHandler(ConnectionHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->connectionHandler = std::move(handler);
}

void TlsListener::start(CallbackExecutor executor) {
  {
    std::lock_guard lock(impl_->mutex);
    // An empty executor leaves `started` unset, so a later call with a usable one still works.
    if (impl_->started || impl_->cancelled || !executor) {
      return;
    }
    impl_->started = true;
    impl_->executor = std::move(executor);
  }
  asio::post(impl_->strand, [self = impl_] {
    if (self->finished) {
      return;
    }
    // Reported ahead of the first accept, so the executor is given `ready` before any connection.
    self->report({Kind::ready, std::nullopt});
    self->acceptNext();
  });
}

void TlsListener::cancel() {
  bool wasStarted = false;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->cancelled) {
      return;
    }
    // Set at once on the calling thread, so callbacks that have not yet run are dropped even
    // before the strand closes the acceptor.
    impl_->cancelled = true;
    wasStarted = impl_->started;
  }
  asio::post(impl_->strand, [self = impl_, wasStarted] {
    self->finished = true;
    asio::error_code ignored;
    self->acceptor.close(ignored);
    self->pause.cancel();
    if (wasStarted) {
      self->report({Kind::cancelled, std::nullopt});
    }
  });
}

std::uint16_t TlsListener::port() const {
  return impl_->port;
}

}  // namespace kelmora

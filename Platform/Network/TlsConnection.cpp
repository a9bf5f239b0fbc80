#include "Platform/Network/TlsConnection.hpp"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <asio/bind_executor.hpp>
#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <cerrno>
#include <future>
#include <string>

#include "Platform/Network/IoRuntime.hpp"
#include "Platform/Network/TlsConnectionImpl.hpp"

namespace kelmora {

namespace {

using Kind = ConnectionState::Kind;

// One read takes what one TLS record can hold and a little more; the receive bound is on top of it.
constexpr std::size_t readChunkSize = 64 * 1024;
constexpr std::size_t readAheadLimit = 1 << 20;

std::optional<std::vector<std::uint8_t>> peerCertificateOf(SSL* ssl) {
  X509* certificate = SSL_get1_peer_certificate(ssl);
  if (certificate == nullptr) {
    return std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> der;
  const int length = i2d_X509(certificate, nullptr);
  if (length > 0) {
    der.emplace(static_cast<std::size_t>(length));
    unsigned char* cursor = der->data();
    i2d_X509(certificate, &cursor);
  }
  X509_free(certificate);
  return der;
}

}  // namespace

NetworkEndpoint endpointFrom(const asio::ip::tcp::endpoint& endpoint) {
  auto address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return {address.to_string(), endpoint.port()};
}

TlsConnection::Impl::Impl(std::shared_ptr<TlsParameters::Impl> parameters_, NetworkEndpoint target_)
    : parameters(std::move(parameters_)),
      strand(asio::make_strand(network_detail::ioContext())),
      stream(asio::ip::tcp::socket(strand), parameters->context),
      deadline(strand),
      resolver(strand),
      isServer(false),
      target(std::move(target_)) {}

TlsConnection::Impl::Impl(std::shared_ptr<TlsParameters::Impl> parameters_, asio::ip::tcp::socket socket)
    : parameters(std::move(parameters_)),
      strand(asio::make_strand(network_detail::ioContext())),
      stream(std::move(socket), parameters->context),
      deadline(strand),
      resolver(strand),
      isServer(true) {}

void TlsConnection::Impl::setStateHandler(StateHandler handler) {
  std::lock_guard lock(mutex);
  stateHandler = std::move(handler);
}

void TlsConnection::Impl::start(CallbackExecutor newExecutor) {
  {
    std::lock_guard lock(mutex);
    if (started || cancelled || !newExecutor) {
      return;
    }
    started = true;
    executor = std::move(newExecutor);
  }
  asio::post(strand, [self = shared_from_this()] {
    if (self->phase != Kind::setup) {
      return;
    }
    self->phase = Kind::preparing;
    self->report(ConnectionState::of(Kind::preparing));
    self->deadline.expires_after(self->parameters->handshakeTimeout);
    self->deadline.async_wait(asio::bind_executor(self->strand, [self](const asio::error_code& code) {
      if (!code && self->phase == Kind::preparing) {
        self->fail(ConnectionState::failed(NetworkError::posix(ETIMEDOUT)));
      }
    }));
    if (self->isServer) {
      self->handshake();
    } else {
      self->connect();
    }
  });
}

void TlsConnection::Impl::restart() {
  asio::post(strand, [self = shared_from_this()] {
    if (self->phase != Kind::waiting) {
      return;
    }
    self->phase = Kind::preparing;
    self->report(ConnectionState::of(Kind::preparing));
    self->connect();
  });
}

void TlsConnection::Impl::connect() {
  auto self = shared_from_this();
  auto enterWaiting = [self](const asio::error_code& code) {
    self->phase = Kind::waiting;
    self->report(ConnectionState::waiting(network_detail::errorFrom(code)));
  };
  resolver.async_resolve(
      target.host, std::to_string(target.port), asio::ip::resolver_base::numeric_service,
      asio::bind_executor(strand, [self, enterWaiting](const asio::error_code& code,
                                                       const asio::ip::tcp::resolver::results_type& results) {
        if (self->closed || self->phase != Kind::preparing) {
          return;
        }
        if (code) {
          enterWaiting(code);
          return;
        }
        asio::async_connect(
            self->stream.lowest_layer(), results,
            asio::bind_executor(self->strand,
                                [self, enterWaiting](const asio::error_code& connectCode, const auto&) {
                                  if (self->closed || self->phase != Kind::preparing) {
                                    return;
                                  }
                                  if (connectCode) {
                                    enterWaiting(connectCode);
                                    return;
                                  }
                                  self->handshake();
                                }));
      }));
}

void TlsConnection::Impl::handshake() {
  asio::error_code ignored;
  auto& socket = stream.lowest_layer();
  socket.set_option(asio::ip::tcp::no_delay(true), ignored);
  {
    const auto local = socket.local_endpoint(ignored);
    const auto remote = socket.remote_endpoint(ignored);
    std::lock_guard lock(mutex);
    localEndpoint = endpointFrom(local);
    remoteEndpoint = endpointFrom(remote);
  }
  const auto role = isServer ? asio::ssl::stream_base::server : asio::ssl::stream_base::client;
  stream.async_handshake(
      role, asio::bind_executor(strand, [self = shared_from_this()](const asio::error_code& code) {
        if (self->closed || self->phase != Kind::preparing) {
          return;
        }
        if (code) {
          self->fail(ConnectionState::failed(network_detail::errorFrom(code)));
          return;
        }
        self->becomeReady();
      }));
}

void TlsConnection::Impl::becomeReady() {
  deadline.cancel();
  phase = Kind::ready;
  SSL* ssl = stream.native_handle();
  {
    std::lock_guard lock(mutex);
    peerCertificate = peerCertificateOf(ssl);
    protocolVersion = static_cast<std::uint16_t>(SSL_version(ssl));
  }
  report(ConnectionState::of(Kind::ready));
  writeNext();
  pumpReceives();
}

void TlsConnection::Impl::fail(ConnectionState failure) {
  if (phase == Kind::failed || phase == Kind::cancelled) {
    return;
  }
  phase = Kind::failed;
  streamError = failure.error;
  deadline.cancel();
  closeSocket();
  pumpReceives();
  if (inFlight && inFlight->completion) {
    deliver([completion = std::move(inFlight->completion), error = streamError] { completion(error); });
    inFlight->completion = nullptr;
  }
  for (auto& pending : sends) {
    if (pending.completion) {
      deliver([completion = std::move(pending.completion), error = streamError] { completion(error); });
    }
  }
  sends.clear();
  report(std::move(failure));
}

void TlsConnection::Impl::receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion) {
  minimum = std::max<std::size_t>(minimum, 1);
  maximum = std::max(maximum, minimum);
  asio::post(strand,
             [self = shared_from_this(), minimum, maximum, completion = std::move(completion)]() mutable {
               if (self->phase == Kind::cancelled) {
                 return;
               }
               self->receives.push_back({minimum, maximum, std::move(completion)});
               self->pumpReceives();
             });
}

void TlsConnection::Impl::pumpReceives() {
  while (!receives.empty()) {
    auto& front = receives.front();
    const std::size_t available = inbox.size() - inboxHead;
    const bool satisfied = available >= front.minimum;
    if (!satisfied && !atEnd && !streamError) {
      break;
    }
    const std::size_t take = std::min(available, front.maximum);
    const auto begin = inbox.begin() + static_cast<std::ptrdiff_t>(inboxHead);
    std::vector<std::uint8_t> content(begin, begin + static_cast<std::ptrdiff_t>(take));
    inboxHead += take;
    if (inboxHead == inbox.size()) {
      inbox.clear();
      inboxHead = 0;
    } else if (inboxHead * 2 > inbox.size()) {
      inbox.erase(inbox.begin(), inbox.begin() + static_cast<std::ptrdiff_t>(inboxHead));
      inboxHead = 0;
    }
    const bool complete = atEnd && inbox.empty();
    std::optional<NetworkError> error = satisfied ? std::nullopt : streamError;
    auto completion = std::move(front.completion);
    receives.pop_front();
    if (completion) {
      deliver([completion = std::move(completion), content = std::move(content), complete,
               error = std::move(error)]() mutable {
        completion(std::move(content), complete, std::move(error));
      });
    }
  }
  // Reads ahead while the owner handles what it got, up to a bound, so the next receive finds a full
  // buffer instead of one TLS record; past the bound the peer waits (TCP flow control).
  if (phase == Kind::ready && !reading && !atEnd && !streamError &&
      inbox.size() - inboxHead < readAheadLimit) {
    readMore();
  }
}

void TlsConnection::Impl::readMore() {
  reading = true;
  readChunk.resize(readChunkSize);
  stream.async_read_some(asio::buffer(readChunk),
                         asio::bind_executor(strand, [self = shared_from_this()](const asio::error_code& code,
                                                                                 std::size_t count) {
                           self->reading = false;
                           if (self->closed) {
                             return;
                           }
                           self->inbox.insert(self->inbox.end(), self->readChunk.begin(),
                                              self->readChunk.begin() + static_cast<std::ptrdiff_t>(count));
                           if (code && network_detail::isEndOfStream(code)) {
                             self->atEnd = true;
                           } else if (code) {
                             self->fail(ConnectionState::failed(network_detail::errorFrom(code)));
                             return;
                           }
                           self->pumpReceives();
                         }));
}

void TlsConnection::Impl::send(std::vector<std::uint8_t> bytes, SendCompletion completion) {
  asio::post(strand, [self = shared_from_this(), bytes = std::move(bytes),
                      completion = std::move(completion)]() mutable {
    if (self->phase == Kind::cancelled) {
      return;
    }
    if (self->phase == Kind::failed) {
      if (completion) {
        self->deliver([completion = std::move(completion), error = self->streamError] { completion(error); });
      }
      return;
    }
    self->sends.push_back({std::move(bytes), std::move(completion)});
    self->writeNext();
  });
}

void TlsConnection::Impl::writeNext() {
  if (inFlight || sends.empty() || phase != Kind::ready) {
    return;
  }
  // The bytes stay in `inFlight` until the write operation has finished with them, even when a
  // failure or cancel answers the send earlier.
  inFlight = std::move(sends.front());
  sends.pop_front();
  asio::async_write(
      stream, asio::buffer(inFlight->bytes),
      asio::bind_executor(strand, [self = shared_from_this()](const asio::error_code& code, std::size_t) {
        auto done = std::move(*self->inFlight);
        self->inFlight.reset();
        if (self->closed) {
          return;  // fail or cancel already answered it
        }
        if (code) {
          const auto error = network_detail::errorFrom(code);
          if (done.completion) {
            self->deliver([completion = std::move(done.completion), error] { completion(error); });
          }
          self->fail(ConnectionState::failed(error));
          return;
        }
        if (done.completion) {
          self->deliver([completion = std::move(done.completion)] { completion(std::nullopt); });
        }
        self->writeNext();
      }));
}

void TlsConnection::Impl::cancel(bool reportCancelled) {
  {
    std::lock_guard lock(mutex);
    if (cancelled) {
      return;
    }
    cancelled = true;
    if (!reportCancelled) {
      // The owner is gone: its executor may be gone too, so nothing is posted any more.
      stateHandler = nullptr;
      executor = nullptr;
    }
  }
  asio::post(strand, [self = shared_from_this()] {
    const bool wasStarted = self->phase != Kind::setup;
    self->phase = Kind::cancelled;
    self->closeSocket();
    self->deadline.cancel();
    self->resolver.cancel();
    self->receives.clear();
    self->sends.clear();
    if (wasStarted) {
      self->report(ConnectionState::of(Kind::cancelled));
    }
  });
}

void TlsConnection::Impl::closeSocket() {
  if (closed) {
    return;
  }
  closed = true;
  asio::error_code ignored;
  auto& socket = stream.lowest_layer();
  socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

void TlsConnection::Impl::report(ConnectionState newState) {
  CallbackExecutor target;
  {
    std::lock_guard lock(mutex);
    if (cancelled && newState.kind != Kind::cancelled) {
      return;
    }
    state = newState;
    target = executor;
  }
  if (!target) {
    return;
  }
  target([self = shared_from_this(), newState = std::move(newState)] {
    StateHandler handler;
    {
      std::lock_guard lock(self->mutex);
      if (self->cancelled && newState.kind != Kind::cancelled) {
        return;
      }
      handler = self->stateHandler;
    }
    if (handler) {
      handler(newState);
    }
  });
}

void TlsConnection::Impl::deliver(std::function<void()> work) {
  CallbackExecutor target;
  {
    std::lock_guard lock(mutex);
    if (cancelled) {
      return;
    }
    target = executor;
  }
  if (!target) {
    return;
  }
  target([self = shared_from_this(), work = std::move(work)] {
    {
      std::lock_guard lock(self->mutex);
      if (self->cancelled) {
        return;
      }
    }
    work();
  });
}

std::shared_ptr<TlsConnection> TlsConnection::makeClient(NetworkEndpoint endpoint, TlsParameters parameters) {
  return std::make_shared<TlsConnection>(std::make_shared<Impl>(parameters.impl(), std::move(endpoint)));
}

TlsConnection::TlsConnection(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

TlsConnection::~TlsConnection() {
  impl_->cancel(false);
}

void TlsConnection::setStateHandler(StateHandler handler) {
  impl_->setStateHandler(std::move(handler));
}

void TlsConnection::start(CallbackExecutor executor) {
  impl_->start(std::move(executor));
}

void TlsConnection::restart() {
  impl_->restart();
}

void TlsConnection::receive(std::size_t minimumBytes, std::size_t maximumBytes,
                            ReceiveCompletion completion) {
  impl_->receive(minimumBytes, maximumBytes, std::move(completion));
}

void TlsConnection::send(std::vector<std::uint8_t> bytes, SendCompletion completion) {
  impl_->send(std::move(bytes), std::move(completion));
}

void TlsConnection::cancel() {
  impl_->cancel(true);
}

ConnectionState TlsConnection::state() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->state;
}

std::optional<std::vector<std::uint8_t>> TlsConnection::peerCertificate() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->peerCertificate;
}

std::uint16_t TlsConnection::tlsProtocolVersion() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->protocolVersion;
}

std::optional<NetworkEndpoint> TlsConnection::localEndpoint() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->localEndpoint;
}

std::optional<NetworkEndpoint> TlsConnection::remoteEndpoint() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->remoteEndpoint;
}

std::expected<std::vector<std::uint8_t>, NetworkError> TlsConnection::exportKeyingMaterial(
    std::string_view label, std::span<const std::uint8_t> context, std::size_t length) const {
  using Result = std::expected<std::vector<std::uint8_t>, NetworkError>;
  // The SSL object belongs to the strand; the exporter runs there too.
  auto run = [impl = impl_.get(), label, context, length]() -> Result {
    if (impl->phase != Kind::ready) {
      return std::unexpected(NetworkError::posix(ENOTCONN));
    }
    std::vector<std::uint8_t> output(length);
    if (SSL_export_keying_material(impl->stream.native_handle(), output.data(), output.size(), label.data(),
                                   label.size(), context.data(), context.size(), 1) != 1) {
      return std::unexpected(NetworkError::tls("keying material exporter failed"));
    }
    return output;
  };
  if (impl_->strand.running_in_this_thread()) {
    return run();
  }
  std::promise<Result> promise;
  auto future = promise.get_future();
  asio::post(impl_->strand, [&promise, &run] { promise.set_value(run()); });
  return future.get();
}

}  // namespace kelmora

#include "Platform/Network/TlsConnection.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <algorithm>
#include <asio/bind_executor.hpp>
#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <future>
#include <string>

#include "Platform/Network/IoRuntime.hpp"
#include "Platform/Network/TlsConnectionImpl.hpp"

namespace kelmora {

namespace {

using Kind = ConnectionState::Kind;

// Reads go on until the inbox holds this much (or the largest receive asked for lately, if larger)
// while its owner handles what it got; past it the peer waits (TCP flow control).
constexpr std::size_t readAheadLimit = 1 << 20;
constexpr std::size_t moveOutMinimum = 64 * 1024;
// What one recv may take: many TLS records, so a busy stream costs few system calls.
constexpr std::size_t socketInputSize = 256 * 1024;
constexpr std::size_t largestMessagePrefix = 16;
// The most one SSL_read yields: the content of one TLS record.
constexpr std::size_t largestRecordContent = 16 * 1024;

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

// What a failed OpenSSL call means for the connection: the socket's errno, the peer closing TCP in the
// middle of a handshake, or OpenSSL's reason.
NetworkError failureOf(int sslError, int savedErrno) {
  const unsigned long queued = ERR_get_error();
  if (sslError == SSL_ERROR_SYSCALL && queued == 0) {
    return NetworkError::posix(savedErrno != 0 ? savedErrno : ECONNRESET);
  }
  if (sslError == SSL_ERROR_ZERO_RETURN) {
    return NetworkError::posix(ECONNRESET);
  }
  const char* reason = queued != 0 ? ERR_reason_error_string(queued) : nullptr;
  return NetworkError::tls(reason != nullptr ? reason : "TLS failure");
}

// The socket under OpenSSL: recv into the connection's own read buffer, plain send, with MSG_NOSIGNAL so
// that a peer gone away is an EPIPE for this connection rather than a SIGPIPE for the whole process.
//
// OpenSSL asks for a record's header and then its body, and one recv per request would be two system
// calls per 16 KiB record. Its own read-ahead takes many records per recv, but moves the unread rest of
// its buffer to the front before each record: with a large buffer that copies every byte several times
// over. So the buffering is here: one recv fills the buffer, and OpenSSL's reads are copies out of it.
int socketRead(BIO* bio, char* data, int length) {
  BIO_clear_retry_flags(bio);
  auto& input = *static_cast<TlsConnection::Impl::SocketInput*>(BIO_get_data(bio));
  if (length <= 0) {
    return 0;
  }
  while (input.head == input.fill) {
    const ssize_t count = ::recv(input.descriptor, input.buffer.data(), input.buffer.size(), 0);
    if (count > 0) {
      input.head = 0;
      input.fill = static_cast<std::size_t>(count);
      break;
    }
    if (count == 0) {
      BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
      return 0;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      BIO_set_retry_read(bio);
    }
    return -1;
  }
  const std::size_t count = std::min(static_cast<std::size_t>(length), input.fill - input.head);
  std::memcpy(data, input.buffer.data() + input.head, count);
  input.head += count;
  return static_cast<int>(count);
}

int socketWrite(BIO* bio, const char* data, int length) {
  BIO_clear_retry_flags(bio);
  const int descriptor = static_cast<TlsConnection::Impl::SocketInput*>(BIO_get_data(bio))->descriptor;
  for (;;) {
    const ssize_t count = ::send(descriptor, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (count >= 0) {
      return static_cast<int>(count);
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      BIO_set_retry_write(bio);
    }
    return -1;
  }
}

long socketControl(BIO* bio, int command, long, void*) {
  const auto& input = *static_cast<const TlsConnection::Impl::SocketInput*>(BIO_get_data(bio));
  switch (command) {
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_PENDING:
      return static_cast<long>(input.fill - input.head);
    case BIO_CTRL_EOF:
      return input.head == input.fill && BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
    default:
      return 0;
  }
}

int socketCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

const BIO_METHOD* socketMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "kelmora socket");
    BIO_meth_set_read(made, socketRead);
    BIO_meth_set_write(made, socketWrite);
    BIO_meth_set_ctrl(made, socketControl);
    BIO_meth_set_create(made, socketCreate);
    return made;
  }();
  return method;
}

// One OpenSSL call's outcome: done, a wait for the socket, the clean end of the stream, or a failure.
struct Outcome {
  enum class Kind { done, wait, end, failed } kind = Kind::done;
  TlsConnection::Impl::Wait wait = TlsConnection::Impl::Wait::nothing;
  std::optional<NetworkError> error;
};

template <class Call>
Outcome callSsl(SSL* ssl, Call call) {
  // The error queue is per thread and shared by every connection served on it. Clearing an empty queue
  // still resets each of its slots, once per record; SSL_get_error reads the queue by ERR_peek_error.
  if (ERR_peek_error() != 0) ERR_clear_error();
  errno = 0;
  const int result = call();
  if (result == 1) {
    return {};
  }
  const int savedErrno = errno;
  const int sslError = SSL_get_error(ssl, result);
  switch (sslError) {
    case SSL_ERROR_WANT_READ:
      return {Outcome::Kind::wait, TlsConnection::Impl::Wait::readable, std::nullopt};
    case SSL_ERROR_WANT_WRITE:
      return {Outcome::Kind::wait, TlsConnection::Impl::Wait::writable, std::nullopt};
    case SSL_ERROR_ZERO_RETURN:
      return {Outcome::Kind::end, TlsConnection::Impl::Wait::nothing, std::nullopt};
    default:
      return {Outcome::Kind::failed, TlsConnection::Impl::Wait::nothing, failureOf(sslError, savedErrno)};
  }
}

}  // namespace

NetworkEndpoint endpointFrom(const asio::ip::tcp::endpoint& endpoint) {
  auto address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return {address.to_string(), endpoint.port()};
}

TlsConnection::Impl::Impl(std::shared_ptr<TlsParameters::Impl> parameters_, NetworkEndpoint target_,
                          IoThread thread)
    : parameters(std::move(parameters_)),
      ownThread(thread == IoThread::own ? network_detail::ownContext() : nullptr),
      strand(asio::make_strand(ownThread ? *ownThread : network_detail::ioContext())),
      socket(strand),
      deadline(strand),
      resolver(strand),
      isServer(false),
      target(std::move(target_)),
      readAheadHint(readAheadLimit) {}

TlsConnection::Impl::Impl(std::shared_ptr<TlsParameters::Impl> parameters_, asio::ip::tcp::socket socket_)
    : parameters(std::move(parameters_)),
      strand(asio::make_strand(static_cast<asio::io_context&>(socket_.get_executor().context()))),
      socket(std::move(socket_)),
      deadline(strand),
      resolver(strand),
      isServer(true),
      readAheadHint(readAheadLimit) {}

TlsConnection::Impl::~Impl() {
  if (ssl != nullptr) {
    SSL_free(ssl);
  }
}

void TlsConnection::Impl::setStateHandler(StateHandler handler) {
  std::lock_guard lock(mutex);
  stateHandler = std::move(handler);
}

void TlsConnection::Impl::setMessageLength(std::size_t prefixBytes, MessageLength length) {
  if (prefixBytes == 0 || prefixBytes > largestMessagePrefix || !length) {
    return;
  }
  {
    std::lock_guard lock(mutex);
    if (started) {
      return;
    }
  }
  // Posted before the start's own work, so the first byte read already counts.
  asio::post(strand, [self = shared_from_this(), prefixBytes, length = std::move(length)]() mutable {
    if (self->phase != Kind::setup) {
      return;
    }
    self->messagePrefix = prefixBytes;
    self->messageLength = std::move(length);
  });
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
      self->beginTls();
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
            self->socket, results,
            asio::bind_executor(self->strand,
                                [self, enterWaiting](const asio::error_code& connectCode, const auto&) {
                                  if (self->closed || self->phase != Kind::preparing) {
                                    return;
                                  }
                                  if (connectCode) {
                                    enterWaiting(connectCode);
                                    return;
                                  }
                                  self->beginTls();
                                }));
      }));
}

void TlsConnection::Impl::beginTls() {
  asio::error_code ignored;
  socket.set_option(asio::ip::tcp::no_delay(true), ignored);
  socket.non_blocking(true, ignored);
  {
    const auto local = socket.local_endpoint(ignored);
    const auto remote = socket.remote_endpoint(ignored);
    std::lock_guard lock(mutex);
    localEndpoint = endpointFrom(local);
    remoteEndpoint = endpointFrom(remote);
  }
  ssl = SSL_new(parameters->context.native_handle());
  BIO* bio = ssl != nullptr ? BIO_new(socketMethod()) : nullptr;
  if (bio == nullptr) {
    fail(ConnectionState::failed(NetworkError::tls("cannot make a TLS session")));
    return;
  }
  socketInput.descriptor = socket.native_handle();
  socketInput.buffer.resize(socketInputSize);
  BIO_set_data(bio, &socketInput);
  SSL_set_bio(ssl, bio, bio);  // the session owns the BIO; the socket and the buffer stay ours
  // A TCP close without close_notify is the end of the stream: the frames on top carry their own
  // lengths, so a missing close_notify loses nothing.
  SSL_set_options(ssl, SSL_OP_IGNORE_UNEXPECTED_EOF);
  // A busy stream keeps its record buffers instead of freeing and allocating them per record. No
  // read-ahead: the socket's own buffer takes many records per recv (see socketRead).
  SSL_clear_mode(ssl, SSL_MODE_RELEASE_BUFFERS);
  if (isServer) {
    SSL_set_accept_state(ssl);
  } else {
    SSL_set_connect_state(ssl);
  }
  drive();
}

void TlsConnection::Impl::drive() {
  if (closed) {
    return;
  }
  if (phase == Kind::preparing) {
    stepHandshake();
  }
  if (phase == Kind::ready) {
    writeAvailable();
    // A receive taken out of a full inbox makes room: read on at once rather than after a wake-up.
    for (int round = 0; round < 2 && phase == Kind::ready && !closed; ++round) {
      // A message that ended while a receive waits goes out before the next one is read.
      while (readAvailable()) {
        pumpReceives();
      }
      pumpReceives();
    }
  }
  awaitSocket();
}

void TlsConnection::Impl::stepHandshake() {
  handshakeWaits = Wait::nothing;
  const Outcome outcome = callSsl(ssl, [this] { return SSL_do_handshake(ssl); });
  switch (outcome.kind) {
    case Outcome::Kind::done:
      becomeReady();
      return;
    case Outcome::Kind::wait:
      handshakeWaits = outcome.wait;
      return;
    case Outcome::Kind::end:
      fail(ConnectionState::failed(NetworkError::posix(ECONNRESET)));
      return;
    case Outcome::Kind::failed:
      fail(ConnectionState::failed(*outcome.error));
      return;
  }
}

void TlsConnection::Impl::becomeReady() {
  deadline.cancel();
  phase = Kind::ready;
  {
    std::lock_guard lock(mutex);
    peerCertificate = peerCertificateOf(ssl);
    protocolVersion = static_cast<std::uint16_t>(SSL_version(ssl));
  }
  report(ConnectionState::of(Kind::ready));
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
  }
  inFlight.reset();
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
               self->readAheadHint = std::max(readAheadLimit, maximum);
               if (self->phase == Kind::ready) {
                 self->drive();
               } else {
                 self->pumpReceives();
               }
             });
}

void TlsConnection::Impl::recycle(std::vector<std::uint8_t> buffer) {
  if (buffer.capacity() < moveOutMinimum) {
    return;
  }
  std::lock_guard lock(mutex);
  // Two spares cover the buffer the owner is reading while the next one fills.
  if (spareBuffers.size() < 2 && !cancelled) {
    spareBuffers.push_back(std::move(buffer));
  }
}

std::vector<std::uint8_t> TlsConnection::Impl::sendBuffer(std::size_t size) {
  std::vector<std::uint8_t> buffer;
  {
    std::lock_guard lock(mutex);
    reusesSendBuffers = true;
    for (auto spare = spareSendBuffers.begin(); spare != spareSendBuffers.end(); ++spare) {
      if (spare->capacity() >= size) {
        buffer = std::move(*spare);
        spareSendBuffers.erase(spare);
        break;
      }
    }
  }
  buffer.resize(size);
  return buffer;
}

void TlsConnection::Impl::keepSent(std::vector<std::uint8_t> bytes) {
  if (bytes.capacity() < moveOutMinimum) {
    return;
  }
  std::lock_guard lock(mutex);
  // Three: a sender keeps two frames on the wire and fills the next.
  if (reusesSendBuffers && spareSendBuffers.size() < 3 && !cancelled) {
    spareSendBuffers.push_back(std::move(bytes));
  }
}

std::vector<std::uint8_t> TlsConnection::Impl::takeBuffer(std::size_t capacity, std::size_t filled) {
  std::vector<std::uint8_t> buffer;
  {
    std::lock_guard lock(mutex);
    for (auto spare = spareBuffers.begin(); spare != spareBuffers.end(); ++spare) {
      if (spare->capacity() >= capacity) {
        buffer = std::move(*spare);
        spareBuffers.erase(spare);
        break;
      }
    }
  }
  // Reserved, not grown: the reads grow it as they fill it (see readAvailable).
  buffer.reserve(capacity);
  if (buffer.size() < filled) buffer.resize(filled);
  return buffer;
}

std::size_t TlsConnection::Impl::readLimit() const {
  if (receives.empty()) {
    return readAheadHint;
  }
  return std::max(readAheadLimit, receives.front().maximum);
}

std::size_t TlsConnection::Impl::toMessageEnd() const {
  if (!messageLength) {
    return SIZE_MAX;
  }
  return prefixFill < messagePrefix ? messagePrefix - prefixFill : messageLeft;
}

bool TlsConnection::Impl::noteRead(const std::uint8_t* data, std::size_t count) {
  if (!messageLength || count == 0) {
    return false;
  }
  if (prefixFill < messagePrefix) {
    std::memcpy(prefix.data() + prefixFill, data, count);  // never past the prefix: see toMessageEnd
    prefixFill += count;
    if (prefixFill < messagePrefix) {
      return false;
    }
    const auto size = messageLength(std::span<const std::uint8_t>(prefix.data(), messagePrefix));
    if (!size || *size < messagePrefix) {
      messageLength = nullptr;  // no boundaries any more: the rest goes out as it comes
      return false;
    }
    messageSize = *size;
    messageLeft = *size - messagePrefix;
  } else {
    messageLeft -= count;
  }
  if (messageLeft > 0) {
    return false;
  }
  prefixFill = 0;
  messageSize = 0;
  return true;
}

std::size_t TlsConnection::Impl::deliverable() const {
  const std::size_t available = inboxFill - inboxHead;
  if (!messageLength || atEnd || streamError) {
    return available;
  }
  const std::size_t whole = wholeEnd > inboxHead ? wholeEnd - inboxHead : 0;
  // A message larger than the read-ahead never lies whole in the inbox: it goes out in pieces.
  if (whole == 0 && messageSize > readLimit()) {
    return available;
  }
  return whole;
}

// The inbox holds whole messages from its start, enough to go out as the buffer itself, and the next
// message has only its length read and will not fit in what is left. Read on, and its start would be
// copied into the next inbox when the whole ones go out (for a stream of large frames, a third of the
// bytes): it waits in the socket until they are taken, and only its length is copied.
bool TlsConnection::Impl::nextMessageWaits() const {
  return messageLength && messageSize > 0 && inboxHead == 0 && wholeEnd >= moveOutMinimum &&
         inboxFill == wholeEnd + messagePrefix && messageSize <= readLimit() &&
         inbox.capacity() - inboxFill < messageLeft;
}

bool TlsConnection::Impl::readAvailable() {
  readWaits = Wait::nothing;
  while (phase == Kind::ready && !closed && !atEnd && !streamError) {
    if (nextMessageWaits()) {
      if (receives.empty()) {
        return false;  // the next receive reads on
      }
      if (deliverable() >= receives.front().minimum) {
        return true;  // out first, then read on
      }
    }
    const std::size_t limit = readLimit();
    const std::size_t held = inboxFill - inboxHead;
    if (held >= limit) {
      return false;  // full: the next receive makes room
    }
    if (inbox.capacity() - inboxFill < limit - held) {
      // Too little room at the end: move what is held to the front of a buffer of `limit` bytes.
      if (inbox.capacity() >= limit) {
        std::memmove(inbox.data(), inbox.data() + inboxHead, held);
      } else {
        std::vector<std::uint8_t> larger = takeBuffer(limit, held);
        // The first inbox has no buffer yet, and memcpy may not be given a null source even for nothing.
        if (held > 0) std::memcpy(larger.data(), inbox.data() + inboxHead, held);
        inbox = std::move(larger);
      }
      wholeEnd = wholeEnd > inboxHead ? wholeEnd - inboxHead : 0;
      inboxHead = 0;
      inboxFill = held;
    }
    // Never past the end of a message: the next one starts a buffer of its own once this one goes out.
    const std::size_t room =
        std::min({inbox.capacity() - inboxFill, limit - held, toMessageEnd(), largestRecordContent});
    // The inbox grows only by what this read may fill. Growing a vector clears the bytes it adds, so a
    // buffer grown to its capacity at once cleared all of it again for every receive it served (most
    // are far smaller than the read-ahead), and a recycled buffer still holds what it last held.
    if (inbox.size() < inboxFill + room) inbox.resize(inboxFill + room);
    std::size_t count = 0;
    const Outcome outcome = callSsl(
        ssl, [this, room, &count] { return SSL_read_ex(ssl, inbox.data() + inboxFill, room, &count); });
    switch (outcome.kind) {
      case Outcome::Kind::done: {
        const bool ended = noteRead(inbox.data() + inboxFill, count);
        inboxFill += count;
        if (ended) {
          wholeEnd = inboxFill;
          if (!receives.empty()) {
            return true;
          }
        }
        break;
      }
      case Outcome::Kind::wait:
        readWaits = outcome.wait;
        return false;
      case Outcome::Kind::end:
        atEnd = true;
        return false;
      case Outcome::Kind::failed:
        fail(ConnectionState::failed(*outcome.error));
        return false;
    }
  }
  return false;
}

void TlsConnection::Impl::pumpReceives() {
  while (!receives.empty()) {
    auto& front = receives.front();
    const std::size_t available = inboxFill - inboxHead;
    const std::size_t ready = deliverable();
    const bool satisfied = ready >= front.minimum;
    if (!satisfied && !atEnd && !streamError) {
      break;
    }
    const std::size_t take = std::min(ready, front.maximum);
    const std::size_t rest = available - take;
    std::vector<std::uint8_t> content;
    if (take >= moveOutMinimum && inboxHead == 0 && rest <= take) {
      // The inbox goes to the owner as it is, and the next read starts a new one with the start of a
      // message cut by the last read, if any: the smaller part is the one copied. Small receives are
      // copied instead, so a quiet connection keeps one buffer.
      std::vector<std::uint8_t> next;
      if (rest > 0) {
        next = takeBuffer(std::max(readLimit(), rest), rest);
        std::memcpy(next.data(), inbox.data() + take, rest);
      }
      content = std::move(inbox);
      content.resize(take);
      inbox = std::move(next);
      inboxFill = rest;
      wholeEnd = wholeEnd > take ? wholeEnd - take : 0;
    } else if (take > 0) {
      content.assign(inbox.begin() + static_cast<std::ptrdiff_t>(inboxHead),
                     inbox.begin() + static_cast<std::ptrdiff_t>(inboxHead + take));
      inboxHead += take;
    }
    if (inboxHead == inboxFill) {
      inboxHead = 0;
      inboxFill = 0;
      wholeEnd = 0;
    }
    const bool complete = atEnd && inboxFill == inboxHead;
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
}

void TlsConnection::Impl::awaitSocket() {
  if (closed) {
    return;
  }
  const bool handshaking = phase == Kind::preparing && ssl != nullptr;
  const bool ready = phase == Kind::ready;
  auto needs = [&](Wait wait) {
    return (handshaking && handshakeWaits == wait) || (ready && (readWaits == wait || writeWaits == wait));
  };
  auto onEvent = [self = shared_from_this()](bool readable) {
    return asio::bind_executor(self->strand, [self, readable](const asio::error_code& code) {
      (readable ? self->awaitingReadable : self->awaitingWritable) = false;
      if (self->closed) {
        return;
      }
      if (code && code != asio::error::operation_aborted) {
        self->fail(ConnectionState::failed(network_detail::errorFrom(code)));
        return;
      }
      self->drive();
    });
  };
  if (needs(Wait::readable) && !awaitingReadable) {
    awaitingReadable = true;
    socket.async_wait(asio::socket_base::wait_read, onEvent(true));
  }
  if (needs(Wait::writable) && !awaitingWritable) {
    awaitingWritable = true;
    socket.async_wait(asio::socket_base::wait_write, onEvent(false));
  }
}

void TlsConnection::Impl::send(std::vector<std::uint8_t> bytes, SendCompletion completion) {
  queueSend({std::move(bytes), std::move(completion), {}, nullptr});
}

void TlsConnection::Impl::send(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner,
                               SendCompletion completion) {
  if (!owner) {
    // Nothing keeps the bytes beyond this call: they are taken now, as a send of a vector takes them.
    send(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), std::move(completion));
    return;
  }
  queueSend({{}, std::move(completion), bytes, std::move(owner)});
}

void TlsConnection::Impl::queueSend(PendingSend pending) {
  asio::post(strand, [self = shared_from_this(), pending = std::move(pending)]() mutable {
    if (self->phase == Kind::cancelled) {
      return;
    }
    if (self->phase == Kind::failed) {
      if (pending.completion) {
        self->deliver(
            [completion = std::move(pending.completion), error = self->streamError] { completion(error); });
      }
      return;
    }
    self->sends.push_back(std::move(pending));
    if (self->phase == Kind::ready) {
      self->writeAvailable();
      self->awaitSocket();
    }
  });
}

void TlsConnection::Impl::writeAvailable() {
  writeWaits = Wait::nothing;
  while (phase == Kind::ready && !closed) {
    if (!inFlight) {
      if (sends.empty()) {
        return;
      }
      // The bytes stay in `inFlight` until OpenSSL has taken all of them: a write that has to wait is
      // repeated with the same bytes.
      inFlight = std::move(sends.front());
      sends.pop_front();
      inFlightOffset = 0;
    }
    const std::span<const std::uint8_t> content = inFlight->content();
    if (inFlightOffset < content.size()) {
      const std::size_t length = content.size() - inFlightOffset;
      std::size_t count = 0;
      const Outcome outcome = callSsl(ssl, [this, content, length, &count] {
        return SSL_write_ex(ssl, content.data() + inFlightOffset, length, &count);
      });
      switch (outcome.kind) {
        case Outcome::Kind::done:
          inFlightOffset += count;
          break;
        case Outcome::Kind::wait:
          writeWaits = outcome.wait;
          return;
        case Outcome::Kind::end:
        case Outcome::Kind::failed: {
          const auto error = outcome.error.value_or(NetworkError::posix(EPIPE));
          auto done = std::move(*inFlight);
          inFlight.reset();
          if (done.completion) {
            deliver([completion = std::move(done.completion), error] { completion(error); });
          }
          fail(ConnectionState::failed(error));
          return;
        }
      }
      if (inFlightOffset < content.size()) {
        continue;
      }
    }
    auto done = std::move(*inFlight);
    inFlight.reset();
    // OpenSSL has taken every byte: the memory is free for the next frame before its sender hears.
    keepSent(std::move(done.bytes));
    if (done.completion) {
      deliver([completion = std::move(done.completion)] { completion(std::nullopt); });
    }
  }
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
    self->inFlight.reset();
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

std::shared_ptr<TlsConnection> TlsConnection::makeClient(NetworkEndpoint endpoint, TlsParameters parameters,
                                                         IoThread thread) {
  return std::make_shared<TlsConnection>(
      std::make_shared<Impl>(parameters.impl(), std::move(endpoint), thread));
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

void TlsConnection::setMessageLength(std::size_t prefixBytes, MessageLength length) {
  impl_->setMessageLength(prefixBytes, std::move(length));
}

void TlsConnection::restart() {
  impl_->restart();
}

void TlsConnection::receive(std::size_t minimumBytes, std::size_t maximumBytes,
                            ReceiveCompletion completion) {
  impl_->receive(minimumBytes, maximumBytes, std::move(completion));
}

void TlsConnection::recycle(std::vector<std::uint8_t> buffer) {
  impl_->recycle(std::move(buffer));
}

std::vector<std::uint8_t> TlsConnection::sendBuffer(std::size_t size) {
  return impl_->sendBuffer(size);
}

void TlsConnection::send(std::vector<std::uint8_t> bytes, SendCompletion completion) {
  impl_->send(std::move(bytes), std::move(completion));
}

void TlsConnection::send(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner,
                         SendCompletion completion) {
  impl_->send(bytes, std::move(owner), std::move(completion));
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
    if (SSL_export_keying_material(impl->ssl, output.data(), output.size(), label.data(), label.size(),
                                   context.data(), context.size(), 1) != 1) {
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

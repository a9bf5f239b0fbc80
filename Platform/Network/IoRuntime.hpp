#pragma once

// Internal to Platform/Network: the process-wide Asio context that carries every socket of the layer.

#include <asio/error_code.hpp>
#include <asio/io_context.hpp>
#include <memory>

#include "Platform/Network/NetworkError.hpp"

namespace kelmora::network_detail {

// One of the layer's contexts, in turn: each runs on a background thread of its own, started on first
// use, for the life of the process. Handlers of one socket are serialised by that socket's strand.
asio::io_context& ioContext();

// A context whose thread serves no other connection while the returned lease is held; released, the
// thread waits for the next lease (threads are kept, as many as were ever leased at once). For a
// stand-in of a device of its own: the kernel takes the pages a socket's sends are copied into from a
// fragment kept per thread, so sockets written from one thread rarely find it free again and take a
// fresh zeroed page for nearly every 32 KiB sent, which a separate device never pays.
std::shared_ptr<asio::io_context> ownContext();

// Our error for an Asio error code (POSIX errno, or the OpenSSL reason for TLS failures).
NetworkError errorFrom(const asio::error_code& code);

// Whether the code says the peer ended the stream (TLS close_notify, or TCP closed without it: the
// frames on top carry their own lengths, so a missing close_notify loses nothing).
bool isEndOfStream(const asio::error_code& code);

}  // namespace kelmora::network_detail

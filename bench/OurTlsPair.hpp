#pragma once

// Our transport alone, beside PlainTlsPair: one loopback connection whose two ends run their callbacks on
// serial queues, as the link does, and the receiving end's loop as the phone's (one bounded receive at a
// time, its buffer given back).

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Network/CallbackExecutor.hpp"
#include "Platform/Network/TlsConnection.hpp"
#include "Platform/Network/TlsListener.hpp"
#include "Platform/Network/TlsParameters.hpp"

namespace kelmora::bench {

struct OurTlsPair {
  DispatchQueue serverQueue;
  DispatchQueue clientQueue;
  std::size_t maximumReceive;
  std::shared_ptr<TlsListener> listener;
  std::shared_ptr<TlsConnection> server;
  std::shared_ptr<TlsConnection> client;

  OurTlsPair(const TlsIdentity& identity, const std::string& queueLabel, std::size_t maximumReceive)
      : serverQueue(DispatchQueue::serial(queueLabel + "-server")),
        clientQueue(DispatchQueue::serial(queueLabel + "-client")),
        maximumReceive(maximumReceive) {
    TlsOptions serverOptions;
    serverOptions.identity = identity;
    listener = TlsListener::make(TlsParameters::server(serverOptions).value(), {"127.0.0.1", 0}).value();
    std::promise<std::shared_ptr<TlsConnection>> accepted;
    listener->setNewConnectionHandler([&accepted](std::shared_ptr<TlsConnection> connection) {
      accepted.set_value(std::move(connection));
    });
    listener->start(callbacksOn(serverQueue));
    TlsOptions clientOptions;
    clientOptions.verifyPeer = [](std::span<const std::uint8_t>) { return true; };
    client = TlsConnection::makeClient({"127.0.0.1", listener->port()},
                                       TlsParameters::client(std::move(clientOptions)).value());
    client->start(callbacksOn(clientQueue));
    server = accepted.get_future().get();
    std::promise<void> ready;
    server->setStateHandler([&ready](const ConnectionState& state) {
      if (state.kind == ConnectionState::Kind::ready) ready.set_value();
    });
    server->start(callbacksOn(serverQueue));
    ready.get_future().wait();
    server->setStateHandler(nullptr);
  }

  // Receives until `left` bytes arrived, one receive at a time, then signals `done`.
  void receive(std::size_t left, std::promise<void>& done) {
    server->receive(1, maximumReceive,
                    [this, left, &done](std::vector<std::uint8_t> content, bool, auto error) {
                      const std::size_t count = content.size();
                      server->recycle(std::move(content));
                      if (error || count >= left) {
                        done.set_value();
                        return;
                      }
                      receive(left - count, done);
                    });
  }
};

}  // namespace kelmora::bench

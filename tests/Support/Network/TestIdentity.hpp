#pragma once

#include <string>

#include "Platform/Network/TlsParameters.hpp"

namespace kelmora::testing {

// A fresh P-256 key and a self-signed certificate for it (valid from now for a day), both DER.
// Throws std::runtime_error when OpenSSL fails.
TlsIdentity makeSelfSignedP256(const std::string& commonName);

// Writes `identity` as PEM files `<stem>.key` and `<stem>.crt` (for command-line peers).
void writePem(const TlsIdentity& identity, const std::string& stem);

}  // namespace kelmora::testing

#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kelmora {

// The sealed credential of a setup envelope; byte strings in URL-safe Base64 without padding.
struct APISetupAuth {
  std::string type;  // "bearer"
  std::string kdf;   // "PBKDF2-SHA256"
  std::int64_t iterations = 0;
  std::string salt;
  std::string nonce;
  std::string ciphertext;
  std::string tag;
  bool operator==(const APISetupAuth&) const = default;
};

struct APISetupPayload {
  std::int64_t version = 0;
  std::string name;
  std::string endpoint;
  std::optional<std::string> connectionId;  // absent, and JSON null, mean none
  APISetupAuth auth;
  bool operator==(const APISetupPayload&) const = default;
};

// The whole setup QR document: {"_kelmoraSetup": payload}.
struct APISetupEnvelope {
  APISetupPayload kelmoraSetup;
  bool operator==(const APISetupEnvelope&) const = default;
};

void to_json(nlohmann::json& j, const APISetupAuth& auth);
void from_json(const nlohmann::json& j, APISetupAuth& auth);
void to_json(nlohmann::json& j, const APISetupPayload& payload);
void from_json(const nlohmann::json& j, APISetupPayload& payload);
void to_json(nlohmann::json& j, const APISetupEnvelope& envelope);
void from_json(const nlohmann::json& j, APISetupEnvelope& envelope);

}  // namespace kelmora

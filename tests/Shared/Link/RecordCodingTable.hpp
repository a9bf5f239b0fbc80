#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora::test {

// One wire record described by JSON written by hand from its key table, so that a misspelt key, a key
// wrongly taken as optional or a number of the wrong width shows up as a failing row.
struct RecordCase {
  std::string name;
  // Decodes the text and encodes the result again; unexpected when the decode fails.
  std::function<std::expected<nlohmann::json, JsonError>(const std::string&)> reencode;
  nlohmann::json full;     // every key present
  nlohmann::json minimal;  // required keys only
  // Numbers that do not fit their field: key and value.
  std::vector<std::pair<std::string, nlohmann::json>> outOfRange;
};

template <typename T>
RecordCase recordCase(std::string name, nlohmann::json full, nlohmann::json minimal,
                      std::vector<std::pair<std::string, nlohmann::json>> outOfRange = {}) {
  auto reencode = [](const std::string& text) -> std::expected<nlohmann::json, JsonError> {
    auto decoded = decodeJson<T>(text);
    if (!decoded) return std::unexpected(decoded.error());
    auto encoded = encodeJsonValue(*decoded);
    if (!encoded) return std::unexpected(encoded.error());
    return *encoded;
  };
  return {std::move(name), reencode, std::move(full), std::move(minimal), std::move(outOfRange)};
}

inline nlohmann::json wrongKindFor(const nlohmann::json& value) {
  if (value.is_string()) return 12;
  return "text";
}

// Runs every check of the table on one record.
inline void checkRecord(const RecordCase& c) {
  SCOPED_TRACE(c.name);
  auto kindOf = [&](const nlohmann::json& j) -> std::optional<JsonErrorKind> {
    auto result = c.reencode(j.dump());
    if (result) return std::nullopt;
    return result.error().kind;
  };

  // Every key survives a round trip under its own name; absent optionals are left out.
  EXPECT_EQ(c.reencode(c.full.dump()).value_or(nullptr), c.full);
  EXPECT_EQ(c.reencode(c.minimal.dump()).value_or(nullptr), c.minimal);

  for (const auto& [key, value] : c.full.items()) {
    SCOPED_TRACE(key);
    const bool required = c.minimal.contains(key);
    auto without = c.full;
    without.erase(key);
    auto withNull = c.full;
    withNull[key] = nullptr;
    if (required) {
      EXPECT_EQ(kindOf(without), JsonErrorKind::missingKey);
      EXPECT_EQ(kindOf(withNull), JsonErrorKind::missingKey);
    } else {
      // An explicit null reads as absent.
      EXPECT_EQ(c.reencode(withNull.dump()).value_or(nullptr), without);
    }
    auto wrong = c.full;
    wrong[key] = wrongKindFor(value);
    EXPECT_EQ(kindOf(wrong), JsonErrorKind::wrongKind);
  }
  for (const auto& [key, value] : c.outOfRange) {
    auto wrong = c.full;
    wrong[key] = value;
    EXPECT_EQ(kindOf(wrong), JsonErrorKind::outOfRange) << key << "=" << value.dump();
  }
  // Keys a record does not know are ignored.
  auto extra = c.full;
  extra["someFutureKey"] = {1, 2};
  EXPECT_EQ(c.reencode(extra.dump()).value_or(nullptr), c.full);
  EXPECT_EQ(kindOf(nlohmann::json::array()), JsonErrorKind::wrongKind);
}

}  // namespace kelmora::test

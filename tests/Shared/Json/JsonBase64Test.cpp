// Guards against a damaged Base64 blob (a bookmark, a snapshot) decoding to other bytes instead of failing.
#include "Shared/Json/JsonBase64.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Json/JsonError.hpp"

namespace kelmora {
namespace {

TEST(JsonBase64, AbsentAndNullAreNoneValidTextDecodesAndDamagedTextFails) {
  const auto read = [](const nlohmann::json& j) { return optionalBase64(JsonObjectReader(j), "blob"); };
  EXPECT_FALSE(read(nlohmann::json::object()));
  EXPECT_FALSE(read({{"blob", nullptr}}));
  EXPECT_EQ(read({{"blob", "AAH/"}}), (std::vector<std::uint8_t>{0x00, 0x01, 0xFF}));
  for (const char* damaged : {"AAH", "AA*/", "AAH/=="}) {
    EXPECT_THROW(read({{"blob", damaged}}), JsonDecodeError) << damaged;
  }
  EXPECT_THROW(read({{"blob", 7}}), JsonDecodeError);
}

}  // namespace
}  // namespace kelmora

// Guards against photo keys that differ for the same capture (letter case of the shooting, white space
// around the parts), keys too long for a file name, and the unescaped join letting two devices' photos
// share a key with no way to tell them apart.

#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace LiveShootingPhotoIdentity;

const UUID kSession = *UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");

TEST(LiveShootingPhotoIdentityKey, JoinsTrimmedPartsUnderTheLowerCaseShooting) {
  EXPECT_EQ(photoID(kSession, " iPhone-7 ", "ABC/L0/001\n"),
            "6f9619ff-8b86-d011-b42d-00c04fc964ff-iPhone-7-ABC/L0/001");
  EXPECT_EQ(photoID(*UUID::parse("6f9619ff-8b86-d011-b42d-00c04fc964ff"), "iPhone-7", "ABC/L0/001"),
            photoID(kSession, "\tiPhone-7", " ABC/L0/001"));
  EXPECT_NE(photoID(kSession, "iphone-7", "x"), photoID(kSession, "iPhone-7", "x"));
  EXPECT_EQ(photoID(kSession, "", "x"), "6f9619ff-8b86-d011-b42d-00c04fc964ff--x");
  EXPECT_EQ(photoID(kSession, "d", ""), "6f9619ff-8b86-d011-b42d-00c04fc964ff-d-");
}

TEST(LiveShootingPhotoIdentityKey, LongKeysAreBoundedAndStayDistinct) {
  const std::string longIdentity(400, 'x');
  const std::string a = photoID(kSession, "dev", longIdentity);
  const std::string b = photoID(kSession, "dev", longIdentity + "y");
  EXPECT_LE(a.size(), maxPhotoIDBytes);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, photoID(kSession, "dev", longIdentity));
  // A cut never splits a multi-byte character.
  std::string accents;
  for (int i = 0; i < 120; ++i) accents += "\xC3\xA4";
  const std::string cut = photoID(kSession, "dev", accents);
  EXPECT_LE(cut.size(), maxPhotoIDBytes);
  EXPECT_TRUE(cut.substr(0, cut.size() - 17).ends_with("\xC3\xA4"));
}

TEST(LiveShootingPhotoIdentityKey, CollidingPlainKeysGetDistinctStableKeys) {
  // "dev" + "x-1" and "dev-x" + "1" meet in the plain form.
  ASSERT_EQ(photoID(kSession, "dev", "x-1"), photoID(kSession, "dev-x", "1"));
  const std::string first = distinctPhotoID(kSession, "dev", "x-1");
  const std::string second = distinctPhotoID(kSession, "dev-x", "1");
  EXPECT_NE(first, second);
  EXPECT_NE(first, photoID(kSession, "dev", "x-1"));
  EXPECT_EQ(second, distinctPhotoID(kSession, " dev-x ", "1\n"));
  EXPECT_NE(second, distinctPhotoID(kSession, "dev-x", "1", 2));
  EXPECT_LE(distinctPhotoID(kSession, std::string(300, 'd'), "1").size(), maxPhotoIDBytes);
}

}  // namespace
}  // namespace kelmora

// Guards the computer's identity against an installation identifier that changes between reads or
// launches, and display names stored blank, uncut, or not read back as confirmed.

#include "Mac/Security/MacIdentity.hpp"

#include <gtest/gtest.h>

#include "Platform/Defaults/Defaults.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

TEST(MacIdentity, InstallationIdentifierIsCreatedOnceAndSurvivesARestart) {
  test::XdgSandbox sandbox;
  const auto id = MacIdentity::installationID();
  EXPECT_TRUE(UUID::parse(id).has_value());
  EXPECT_EQ(id, UUID::parse(id)->string());  // upper case
  EXPECT_EQ(MacIdentity::installationID(), id);
  Defaults::closeAllDomains();  // as a new launch would load the file
  EXPECT_EQ(MacIdentity::installationID(), id);

  Defaults::standard()->setString(MacIdentity::installationIDKey, "");
  const auto replaced = MacIdentity::installationID();
  EXPECT_NE(replaced, id);
  EXPECT_TRUE(UUID::parse(replaced).has_value());
}

TEST(MacIdentity, ConfirmStoresTheSanitisedNameAndTheFlag) {
  test::XdgSandbox sandbox;
  EXPECT_FALSE(MacIdentity::isDisplayNameConfirmed());
  EXPECT_EQ(MacIdentity::displayName(), MacIdentity::systemSuggestedName());

  const std::string eighty = std::string(62, 'x') + "  " + std::string(16, 'y');
  EXPECT_EQ(MacIdentity::confirm(eighty), std::string(62, 'x'));
  EXPECT_EQ(Defaults::standard()->string(MacIdentity::displayNameKey), std::string(62, 'x'));
  EXPECT_TRUE(MacIdentity::isDisplayNameConfirmed());

  EXPECT_EQ(MacIdentity::confirm("  \n "), MacIdentity::systemSuggestedName());
  EXPECT_EQ(Defaults::standard()->string(MacIdentity::displayNameKey), MacIdentity::systemSuggestedName());
  EXPECT_TRUE(MacIdentity::isDisplayNameConfirmed());

  // A long name stored by someone else is cut on every read.
  Defaults::standard()->setString(MacIdentity::displayNameKey, std::string(70, 'z'));
  EXPECT_EQ(MacIdentity::displayName(), std::string(64, 'z'));
}

TEST(MacIdentity, SystemSuggestionFallsBackToTheWordForTheComputer) {
  EXPECT_EQ(MacIdentity::systemSuggestedName(std::nullopt), "Mac");
  EXPECT_EQ(MacIdentity::systemSuggestedName(" \t"), "Mac");
  EXPECT_EQ(MacIdentity::systemSuggestedName("  Annas Studio "), "Annas Studio");
  EXPECT_FALSE(MacIdentity::systemSuggestedName().empty());
}

}  // namespace
}  // namespace kelmora

// Guards the name rules of both ends: endpoint names shown as phone names, cuts that split a character
// or keep trailing blanks, phone names that read as another (bidirectional overrides, zero-width
// characters), model names not recognised as generic, and wrong Bonjour instance names.

#include <gtest/gtest.h>

#include <ostream>

#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Identity/ComputerDisplayName.hpp"
#include "Shared/Identity/DeviceDisplayName.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {
namespace {

// One row of the table below. The name points to a string literal, which lives for the whole run,
// so googletest may copy rows freely.
struct EndpointCase {
  const char* name;
  bool endpoint;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of the row
// type. Without it a failing row would be printed as raw bytes.
void PrintTo(const EndpointCase& row, std::ostream* out) {
  *out << row.name;
}

class EndpointNames : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(EndpointNames, AreToldFromDeviceNames) {
  EXPECT_EQ(DeviceDisplayName::isTransportEndpointName(GetParam().name), GetParam().endpoint)
      << GetParam().name;
  // A name is fit to show when it is neither an endpoint nor empty. The comparison with '\0' tests
  // for the empty text, which is not an endpoint and would otherwise pass.
  EXPECT_EQ(DeviceDisplayName::isUserFacing(GetParam().name),
            !GetParam().endpoint && *GetParam().name != '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndpointNames,
    ::testing::Values(EndpointCase{"192.168.0.12", true}, EndpointCase{"fe80::1", true},
                      EndpointCase{"12.0.168.192.in-addr.arpa", true},
                      EndpointCase{"host.cust.example", true}, EndpointCase{"pool.dynamic", true},
                      EndpointCase{"mac.example.org", true}, EndpointCase{"example.com", true},
                      EndpointCase{"EXAMPLE.COM", true}, EndpointCase{"1.2.3", true},
                      EndpointCase{"256.1.1.1", true}, EndpointCase{"iPhone.local", false},
                      EndpointCase{"Annas iPhone", false}, EndpointCase{"Annas-iPhone", false},
                      EndpointCase{"Anna's iPhone.v2.x", false}, EndpointCase{"..", false},
                      EndpointCase{"", false}));

TEST(DeviceDisplayName, FallsBackToIPhoneAndCutsAtSixtyFourCharacters) {
  // A missing name, a blank one and an endpoint all end in the same fallback, so the result is
  // never empty for them.
  EXPECT_EQ(DeviceDisplayName::sanitized(std::nullopt), "iPhone");
  EXPECT_EQ(DeviceDisplayName::sanitized(" \n\t"), "iPhone");
  EXPECT_EQ(DeviceDisplayName::sanitized("10.0.0.7"), "iPhone");
  EXPECT_EQ(DeviceDisplayName::sanitized("  Annas iPhone \n"), "Annas iPhone");
  // A name cannot read as another: after a right-to-left override the rest of it shows reversed.
  EXPECT_EQ(DeviceDisplayName::sanitized("Anna\u202Eenohpi\u200B"), "Anna_enohpi_");
  // The tab inside the name becomes an underscore, while the blanks at both ends are trimmed.
  EXPECT_EQ(DeviceDisplayName::cleaned(" Studio\tA\u2066 "), "Studio_A_");

  // 60 letters and blanks up to the cut: the blanks go, the name keeps its 60 letters.
  const std::string padded = std::string(60, 'a') + "     tail";
  EXPECT_EQ(DeviceDisplayName::sanitized(padded), std::string(60, 'a'));

  // One family emoji (a single character of 25 bytes) counts once; 64 of them survive whole.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
  std::string many;
  for (int i = 0; i < 70; ++i) many += family;
  const auto cut = DeviceDisplayName::sanitized(many);
  EXPECT_EQ(graphemeClusterCount(cut), 64u);
  // 64 whole families are 1600 bytes, so the limit is one of characters and a buffer of 64 bytes
  // would not do.
  EXPECT_EQ(cut.size(), 64 * family.size());
}

TEST(ComputerDisplayName, SanitizedFallsBackToTheTrimmedUncutFallback) {
  // The fallback is trimmed but keeps all 80 letters, whereas a given name of 70 is cut to 64.
  const std::string longFallback = "  " + std::string(80, 'f') + " ";
  EXPECT_EQ(ComputerDisplayName::sanitized("  ", longFallback), std::string(80, 'f'));
  EXPECT_EQ(ComputerDisplayName::sanitized(std::string(70, 'n'), "x"), std::string(64, 'n'));
  EXPECT_EQ(ComputerDisplayName::sanitized(" Studio ", "x"), "Studio");
}

struct GenericCase {
  const char* name;
  bool generic;
};

// Same purpose as the printer for EndpointCase: a failing row shows its name.
void PrintTo(const GenericCase& row, std::ostream* out) {
  *out << row.name;
}

class GenericNames : public ::testing::TestWithParam<GenericCase> {};

TEST_P(GenericNames, MatchWholeModelAndFreshInstallNamesOnly) {
  EXPECT_EQ(ComputerDisplayName::isGenericComputerName(GetParam().name), GetParam().generic)
      << GetParam().name;
}

// The app's prefix and a four-digit suffix are taken off before the comparison, which ignores case
// and outer blanks. "Kelmora (Mac mini)-3F2" has one digit too few, so it is compared as it stands
// and does not match. A model name inside a longer name, such as "Studio Mac mini", is somebody's
// own choice and not generic.
INSTANTIATE_TEST_SUITE_P(
    Table, GenericNames,
    ::testing::Values(GenericCase{"Mac mini", true}, GenericCase{"MACBOOK PRO", true},
                      GenericCase{" iMac ", true}, GenericCase{"Kelmora (Mac mini)", true},
                      GenericCase{"Kelmora (Mac mini)-3F2A", true},
                      GenericCase{"Ambervane (MacBook Air)-00ff", true},
                      GenericCase{"Studio Mac mini", false}, GenericCase{"Kelmora (Studio Mac mini)", false},
                      GenericCase{"Kelmora (Mac mini)-3F2", false}, GenericCase{"", false},
                      GenericCase{"localhost", true}, GenericCase{"localhost.localdomain", true},
                      GenericCase{"Debian", true}, GenericCase{" ubuntu ", true}, GenericCase{"FEDORA", true},
                      GenericCase{"Kelmora (debian)-3F2A", true}, GenericCase{"debian-studio", false},
                      GenericCase{"Anna's Ubuntu", false}));

// With a registration running and its name known, that name is kept, only trimmed. The new
// computer name is carried beside it as "New" but does not enter the service name.
TEST(ComputerDisplayName, BonjourRefreshKeepsARunningRegistrationsName) {
  const auto refresh =
      ComputerDisplayName::bonjourRefresh(true, " Kelmora (Old)-3F2A ", "  New  ", "3f2a9c00-1111");
  EXPECT_EQ(refresh, (ComputerDisplayName::BonjourRefresh{"Kelmora (Old)-3F2A", "New", false, false, true}));
}

// Both conditions are needed to keep a name: the first call is running but has no name, the second
// has a name but is not running, and each builds a new one. The suffix comes from the identifier's
// first four digits, so "3f-2a9c00" gives 3F2A.
TEST(ComputerDisplayName, BonjourRefreshBuildsANewNameOtherwise) {
  EXPECT_EQ(ComputerDisplayName::bonjourRefresh(true, std::nullopt, "Studio", "3f-2a9c00").serviceName,
            "Kelmora (Studio)-3F2A");
  EXPECT_EQ(ComputerDisplayName::bonjourRefresh(false, "Kelmora (Old)", "Studio", "3F2A9C00").serviceName,
            "Kelmora (Studio)-3F2A");
  // An identifier without hexadecimal digits leaves the name with no suffix and no dangling dash.
  const auto noSuffix = ComputerDisplayName::bonjourRefresh(false, std::nullopt, "Studio", "zz-zz");
  EXPECT_EQ(noSuffix.serviceName, "Kelmora (Studio)");
  EXPECT_FALSE(noSuffix.updatesExistingRegistration);
}

// The blank before the parenthesis is part of the pattern, so "Kelmora(Studio)" comes back whole.
// So does "Studio-3F2A": without the app's prefix even a valid suffix stays.
TEST(AppBrand, ComputerNameComesOutOfInstanceNamesOnly) {
  EXPECT_EQ(AppBrand::computerName("Kelmora (Studio)-3F2A"), "Studio");
  EXPECT_EQ(AppBrand::computerName("Kelmora (A (B))"), "A (B)");
  EXPECT_EQ(AppBrand::computerName("Kelmora(Studio)"), "Kelmora(Studio)");
  EXPECT_EQ(AppBrand::computerName("Studio-3F2A"), "Studio-3F2A");
}

}  // namespace
}  // namespace kelmora

// Guards the addresses offered to phones and the link a connection came over: a cable interface named
// as Linux names them ("eth0", "enp3s0", "enx…") left out of the cable list, Wi-Fi or loopback
// addresses offered as cable links, and a Wi-Fi connection shown as a cable one.
// The HostInterfacesNetns case reads the real interfaces of the network namespace that
// tests/Platform/ServiceDiscovery/netns-avahi.sh builds (a veth pair va/vb with 10.77.0.1 and 10.77.0.2).

#include "Mac/Receiver/HostInterfaces.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using HostInterfaces::LinkMedium;
using Entry = HostInterfaces::InterfaceAddress;
using Family = Entry::Family;

// A folder laid out as /sys/class/net: one folder per interface with its "type" and, for Wi-Fi, a
// "wireless" folder or a "phy80211" link.
class FakeSysfs {
 public:
  enum class Wifi { none, wirelessFolder, phyLink };

  void add(const std::string& name, const std::string& type, Wifi wifi = Wifi::none) {
    const auto folder = dir_ / name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "type") << type << "\n";
    if (wifi == Wifi::wirelessFolder) std::filesystem::create_directory(folder / "wireless");
    // The real link points into /sys/devices; a dangling one must count all the same.
    if (wifi == Wifi::phyLink) std::filesystem::create_symlink("../../ieee80211/phy0", folder / "phy80211");
  }
  const std::filesystem::path& root() const { return dir_.path(); }

 private:
  test::TempDir dir_{"sysfs-net"};
};

// A laptop with two cable ports, a tethered phone, two Wi-Fi cards and two tunnels.
void laptopAndDock(FakeSysfs& sysfs) {
  sysfs.add("lo", "772");
  sysfs.add("eth0", "1");
  sysfs.add("enp3s0", "1");
  sysfs.add("enx0a1b2c3d4e5f", "1");  // an iPhone's USB tethering
  sysfs.add("wlan0", "1", FakeSysfs::Wifi::wirelessFolder);
  sysfs.add("wlp2s0", "1", FakeSysfs::Wifi::phyLink);
  sysfs.add("tun0", "65534");
  sysfs.add("wg0", "65534");
}

TEST(HostInterfaces, EthernetTypeInterfacesAreWiredAndWiFiIsNotWhateverTheirNames) {
  FakeSysfs sysfs;
  laptopAndDock(sysfs);
  const struct {
    const char* name;
    LinkMedium expected;
  } cases[] = {
      {"eth0", LinkMedium::wired},
      {"enp3s0", LinkMedium::wired},
      {"enx0a1b2c3d4e5f", LinkMedium::wired},
      {"wlan0", LinkMedium::wifi},
      {"wlp2s0", LinkMedium::wifi},
      {"lo", LinkMedium::unknown},
      {"tun0", LinkMedium::unknown},
      {"missing0", LinkMedium::unknown},
      {"", LinkMedium::unknown},
      {"..", LinkMedium::unknown},
      {"../net/eth0", LinkMedium::unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostInterfaces::medium(c.name, sysfs.root()), c.expected) << c.name;
  }
}

TEST(HostInterfaces, CableAddressesStayApartFromWiFiAndLinkLocalComeFirst) {
  FakeSysfs sysfs;
  laptopAndDock(sysfs);
  const std::vector<Entry> entries = {
      {"lo", true, true, Family::ipv4, "127.0.0.1"},
      {"lo", true, true, Family::ipv6, "::1"},
      {"wlp2s0", true, false, Family::ipv4, "192.168.1.20"},
      {"wlp2s0", true, false, Family::ipv6, "fe80::1%wlp2s0"},
      {"eth0", true, false, Family::ipv4, "10.0.0.2"},
      {"eth0", true, false, Family::ipv6, "fe80::2%eth0"},
      {"enx0a1b2c3d4e5f", true, false, Family::ipv4, "169.254.3.9"},
      {"enx0a1b2c3d4e5f", true, false, Family::ipv4, "169.254.3.9"},  // the same address twice
      {"enp3s0", false, false, Family::ipv4, "172.16.0.4"},           // down
      {"enp3s0", true, false, Family::other, std::nullopt},
      {"tun0", true, false, Family::ipv4, "10.8.0.1"},
  };
  const auto lists = HostInterfaces::addressLists(entries, HostInterfaces::media(entries, sysfs.root()));
  EXPECT_EQ(lists.all, (std::vector<std::string>{"169.254.3.9", "fe80::1", "fe80::2", "10.0.0.2", "10.8.0.1",
                                                 "192.168.1.20"}));
  EXPECT_EQ(lists.wired, (std::vector<std::string>{"169.254.3.9", "fe80::2", "10.0.0.2"}));
}

TEST(HostInterfaces, OnlyWiFiMeansNoCableAddresses) {
  FakeSysfs sysfs;
  laptopAndDock(sysfs);
  const std::vector<Entry> entries = {{"wlan0", true, false, Family::ipv4, "169.254.9.9"}};
  const auto lists = HostInterfaces::addressLists(entries, HostInterfaces::media(entries, sysfs.root()));
  EXPECT_EQ(lists.all, (std::vector<std::string>{"169.254.9.9"}));
  EXPECT_TRUE(lists.wired.empty());
}

TEST(HostInterfaces, WhatAUserIsToldToTypeLeavesOutIPv6LinkLocalAddresses) {
  EXPECT_EQ(HostInterfaces::typeableAddresses({"169.254.3.9", "fe80::1", "FE80::2", "febf::3", "fe80::4%eth0",
                                               "fec0::5", "10.0.0.2", "2001:db8::7", "192.168.1.20"}),
            (std::vector<std::string>{"169.254.3.9", "fec0::5", "10.0.0.2", "2001:db8::7", "192.168.1.20"}));
}

TEST(HostInterfacesNetns, AVethPairIsACableLinkOnTheRealInterfaceList) {
  const char* flag = std::getenv("KELMORA_AVAHI_NETNS");
  if (flag == nullptr || std::string(flag) != "1") {
    GTEST_SKIP() << "runs only inside the namespace of tests/Platform/ServiceDiscovery/netns-avahi.sh";
  }
  EXPECT_EQ(HostInterfaces::medium("va"), LinkMedium::wired);
  EXPECT_EQ(HostInterfaces::medium("vb"), LinkMedium::wired);
  EXPECT_EQ(HostInterfaces::medium("lo"), LinkMedium::unknown);
  const auto entries = HostInterfaces::currentAddresses();
  const auto lists = HostInterfaces::addressLists(entries, HostInterfaces::media(entries));
  // The veth ends also carry fe80 addresses of their own when the namespace has IPv6.
  std::vector<std::string> wiredIPv4;
  for (const auto& address : lists.wired) {
    if (address.find(':') == std::string::npos) wiredIPv4.push_back(address);
  }
  EXPECT_EQ(wiredIPv4, (std::vector<std::string>{"10.77.0.1", "10.77.0.2"}));
  EXPECT_EQ(HostInterfaces::interfaceForAddress("10.77.0.2"), "vb");
  EXPECT_EQ(HostInterfaces::interfaceForAddress("::ffff:10.77.0.1"), "va");
}

}  // namespace
}  // namespace kelmora

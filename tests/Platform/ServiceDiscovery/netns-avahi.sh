#!/usr/bin/env bash
# Runs a command inside a network namespace of its own, with a veth pair inside it, a private D-Bus
# system bus and an avahi-daemon serving only that namespace, so multicast DNS never leaves it.
# Usage: netns-avahi.sh <command> [arguments...]
# Exits 77 (skip) with one line where namespaces cannot be made; otherwise with the command's status.
set -uo pipefail

skip() {
  echo "SKIP: $*"
  exit 77
}

[ "$#" -ge 1 ] || { echo "usage: $0 command [arguments...]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
for tool in ip dbus-daemon avahi-daemon flock; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done

# avahi-daemon keeps its pid file in /run/avahi-daemon/, so one such daemon runs at a time on this
# machine, whichever checkout starts it.
mkdir -p /run/lock
exec 9>/run/lock/kelmora-netns-avahi.lock
flock -w 120 9 || skip "another namespace test kept the lock for two minutes"
# Only this script holds the lock: the daemons and the command below are started without fd 9, so a
# daemon left behind by a run that was killed cannot keep every later namespace test waiting.

ns="kelmora-avahi-$$"
dir=$(mktemp -d /tmp/kelmora-netns-avahi.XXXXXX)
dbus_pid=""

cleanup() {
  if ip netns list 2>/dev/null | grep -qw "$ns"; then
    ip netns exec "$ns" avahi-daemon -k >/dev/null 2>&1
    # Gives the daemon a moment to withdraw its records and remove its pid file, then ends whatever
    # is still running in the namespace (the bus included).
    for _ in $(seq 50); do
      [ -z "$(ip netns pids "$ns" 2>/dev/null | grep -vx "${dbus_pid:-none}")" ] && break
      sleep 0.1
    done
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap "exit 130" INT TERM

ip netns add "$ns" 2>/dev/null || skip "cannot create a network namespace here"
ip -n "$ns" link set lo up
ip -n "$ns" link add va type veth peer name vb 2>/dev/null || skip "cannot create a veth pair here"
ip -n "$ns" addr add 10.77.0.1/24 dev va
ip -n "$ns" addr add 10.77.0.2/24 dev vb
ip -n "$ns" link set va up
ip -n "$ns" link set vb up

cat >"$dir/system.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
CONF

cat >"$dir/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=va
enable-dbus=yes
CONF

dbus_pid=$(ip netns exec "$ns" dbus-daemon --config-file="$dir/system.conf" --fork --print-pid 9>&-) ||
  { echo "FAIL: the private D-Bus did not start"; exit 1; }
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus"
ip netns exec "$ns" avahi-daemon --no-drop-root --no-chroot -f "$dir/avahi.conf" -D 9>&- ||
  { echo "FAIL: avahi-daemon did not start"; exit 1; }

# The daemon is usable once it answers on the bus.
ready=""
for _ in $(seq 100); do
  if ip netns exec "$ns" timeout 5 avahi-browse -at >/dev/null 2>&1; then
    ready=1
    break
  fi
  sleep 0.1
done
[ -n "$ready" ] || { echo "FAIL: avahi-daemon did not come up in the namespace"; exit 1; }

export KELMORA_AVAHI_NETNS=1
# Tests that stop the daemon start it again with the same configuration.
export KELMORA_AVAHI_CONF="$dir/avahi.conf"
ip netns exec "$ns" "$@" 9>&-

#!/usr/bin/env bash
# Installs the built package (dist/vantiro_*.deb, from scripts/build-deb.sh) on this machine,
# checks what it put where, runs the installed programs, then purges it and checks that nothing
# it made is left. Root only; CI runs it on its throw-away machine.
#   1. apt-get install ./vantiro_*.deb; the files, the conffile, the engine user; no set-user-id
#      bit and no file capability.
#   2. test_installed_client: /usr/bin/vantiro under Xvfb as a desktop user, against the
#      reference service, connected in system-proxy mode, the desktop proxy put back.
#   3. test_installed_tunnel: the helper as its unit starts it, polkitd with the installed rule,
#      /usr/bin/vantiro under Xvfb as a member of netdev, connected in tunnel mode, traffic
#      through the tunnel, all inside network namespaces of its own.
#   4. apt-get purge, run inside a namespace of the script's own that holds everything the
#      helper can leave behind (kill-switch table, device, rules, routes): all gone there, and
#      nothing of the package's on the machine (files, user, units, the helper's state).
# The two test programs come from the build tree (BUILD_DIR, default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

[ "$(id -u)" -eq 0 ] || { echo "test-package.sh installs a package: run it as root" >&2; exit 1; }
deb=$(ls dist/vantiro_*_*.deb 2>/dev/null | grep -v dbgsym | head -n 1 || true)
[ -n "$deb" ] || { echo "no dist/vantiro_*.deb: run scripts/build-deb.sh first" >&2; exit 1; }
for t in test_installed_client test_installed_tunnel; do
  [ -x "$build/bin/$t" ] || { echo "no $build/bin/$t: build the tree first" >&2; exit 1; }
done
if dpkg-query -W -f='${Status}' vantiro 2>/dev/null | grep -q 'installed'; then
  echo "vantiro is installed already: purge it first, this test installs and purges it" >&2
  exit 1
fi

ns=vtst-purge-$$
made_netdev=0
# The test programs' own users, removed by them; after a crash, by the clean-up below.
test_users=()
for u in vtst-desktop vtst-pkg-allowed vtst-pkg-other; do
  getent passwd "$u" >/dev/null || test_users+=("$u")
done
failures=0
passes=0
cleanup() {
  ip netns del "$ns" 2>/dev/null || true
  if dpkg-query -W -f='${Status}' vantiro 2>/dev/null | grep -q 'installed'; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q vantiro >/dev/null 2>&1 || true
  fi
  for u in "${test_users[@]}"; do
    if getent passwd "$u" >/dev/null; then userdel "$u" 2>/dev/null || true; fi
  done
  if [ "$made_netdev" = 1 ]; then groupdel netdev 2>/dev/null || true; fi
}
trap cleanup EXIT

check() {  # check DESCRIPTION COMMAND...: runs the command, counts a failure
  if "${@:2}"; then
    echo "ok   $1"
    passes=$((passes + 1))
  else
    echo "FAIL $1"
    failures=$((failures + 1))
  fi
}
absent() { ! "$@" >/dev/null 2>&1; }

echo "== install $deb"
# --no-install-recommends: only what the package needs; CI's machine has it all from
# scripts/install-deps.sh, so nothing is downloaded.
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "./$deb"

echo "== files"
expected=(
  /usr/bin/vantiro
  /usr/lib/vantiro/zrp /usr/lib/vantiro/zrt /usr/lib/vantiro/vantiro-tun
  /usr/lib/vantiro/vantiro-helper
  /usr/lib/vantiro/geoip.dat /usr/lib/vantiro/geosite.dat
  /usr/lib/vantiro/geoip.db /usr/lib/vantiro/geosite.db
  /etc/vantiro/deployment.json
  /lib/systemd/system/vantiro-helper.service
  /usr/share/dbus-1/system-services/com.vantiro.Helper.service
  /usr/share/dbus-1/system.d/com.vantiro.Helper.conf
  /usr/share/polkit-1/actions/com.vantiro.helper.policy
  /usr/share/polkit-1/rules.d/50-vantiro-helper.rules
  /usr/share/applications/com.vantiro.Vantiro.desktop
  /usr/share/icons/hicolor/scalable/apps/com.vantiro.Vantiro.svg
  /usr/share/icons/hicolor/48x48/apps/com.vantiro.Vantiro.png
  /usr/share/icons/hicolor/256x256/apps/com.vantiro.Vantiro.png
  /usr/share/metainfo/com.vantiro.Vantiro.metainfo.xml
  /usr/share/man/man1/vantiro.1.gz
  /usr/share/doc/vantiro/copyright
)
listed=$(dpkg -L vantiro)
for f in "${expected[@]}"; do
  check "$f installed" test -f "$f"
  check "$f listed by dpkg" grep -qxF "$f" <<<"$listed"
done
for f in zrp zrt vantiro-tun vantiro-helper; do
  check "/usr/lib/vantiro/$f executable" test -x "/usr/lib/vantiro/$f"
done
check "/usr/bin/vantiro executable" test -x /usr/bin/vantiro
check "the deployment settings are a conffile" \
  grep -q '/etc/vantiro/deployment.json' <<<"$(dpkg-query -W -f='${Conffiles}' vantiro)"
setid=$(while IFS= read -r f; do
  if [ -f "$f" ] && { [ -u "$f" ] || [ -g "$f" ]; }; then echo "$f"; fi
done <<<"$listed")
check "no set-user-id or set-group-id file" test -z "$setid"
caps=$(getcap -r /usr/lib/vantiro /usr/bin/vantiro 2>/dev/null)
check "no file capability" test -z "$caps"
check "engine user _vantiro" getent passwd _vantiro
check "_vantiro is a system user without a login or home" \
  bash -c '[ "$(getent passwd _vantiro | cut -d: -f3)" -lt 1000 ] &&
           getent passwd _vantiro | grep -q ":/nonexistent:/usr/sbin/nologin$"'

# The desktop user of the tunnel part is a member of netdev, which the polkit rule lets in.
if ! getent group netdev >/dev/null; then
  groupadd --system netdev
  made_netdev=1
fi

echo "== the installed client, system-proxy mode"
check "test_installed_client" env QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES=vantiro.debug=false \
  "$build/bin/test_installed_client"
echo "== the installed client and helper, tunnel mode"
check "test_installed_tunnel" env QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES=vantiro.debug=false \
  "$build/bin/test_installed_tunnel"

echo "== purge"
# What a helper that died could leave behind, made inside a namespace of our own; the purge
# runs there, so its clean-up of the network acts on this namespace and never on the host's.
ip netns add "$ns"
inns() { ip netns exec "$ns" "$@"; }
inns ip link set lo up
inns ip tuntap add dev vantiro0 mode tun
inns ip link set vantiro0 up
inns ip route add default dev vantiro0 table 7474
inns ip rule add uidrange 0-0 lookup main priority 7470
inns ip rule add lookup 7474 priority 7472
inns ip -6 rule add lookup 7474 priority 7472
inns nft -f - <<'EOF'
table inet vantiro {
  chain output { type filter hook output priority 0; policy drop; oif "lo" accept; }
}
EOF
mkdir -p /run/vantiro-helper && echo '{"armed":true}' >/run/vantiro-helper/state.json
DEBIAN_FRONTEND=noninteractive inns apt-get purge -y -q vantiro

check "package gone" absent dpkg-query -W -f='${Status}' vantiro
for f in "${expected[@]}"; do check "$f removed" test ! -e "$f"; done
for d in /usr/lib/vantiro /etc/vantiro /run/vantiro-helper; do check "$d removed" test ! -e "$d"; done
check "user _vantiro removed" absent getent passwd _vantiro
check "group _vantiro removed" absent getent group _vantiro
check "no unit left" test ! -e /etc/systemd/system/vantiro-helper.service
check "no unit state left" test -z "$(ls /var/lib/systemd/deb-systemd-helper-enabled 2>/dev/null |
  grep vantiro || true)"
check "kill-switch table removed (namespace)" absent inns nft list table inet vantiro
check "tunnel device removed (namespace)" absent inns ip link show dev vantiro0
check "rules removed (namespace)" test -z "$( (inns ip rule show; inns ip -6 rule show) |
  grep -E '^747[02]:' || true)"
check "routes removed (namespace)" test -z "$(inns ip route show table 7474 2>/dev/null)"
check "no kill-switch table on the host" absent nft list table inet vantiro
check "no tunnel device on the host" test -z "$(ip -o link show | grep -E ': vantiro[a-z0-9]*[:@]' || true)"
check "no rules on the host" test -z "$( (ip rule show; ip -6 rule show) | grep -E '^747[02]:' || true)"
check "no installed program still running" \
  test -z "$(ls -l /proc/[0-9]*/exe 2>/dev/null | grep -F ' /usr/lib/vantiro/' || true)"

echo "package: $passes passed, $failures failed"
[ "$failures" -eq 0 ]

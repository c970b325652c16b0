#!/usr/bin/env bash
# Builds the Windows system proxy (src/platform/windows/win_internet_proxy.cpp, with the
# src/platform/flat_json.cpp its backup is written in) with the mingw-w64 cross compiler, runs
# its check program under Wine, and reads the values back from Wine's registry with Wine's own
# `reg` tool: the user's values, ours while on, the user's again after they are restored from the
# backup file. Skips, saying why, only when Wine itself cannot start.
set -euo pipefail
cd "$(dirname "$0")/.."

CXX=x86_64-w64-mingw32-g++
OUT=build/windows-layer
mkdir -p "$OUT"
"$CXX" -std=c++20 -O1 -Wall -Wextra -Werror -static -Isrc \
  -o "$OUT/win_proxy_check.exe" \
  tests/platform/windows/win_proxy_check.cpp src/platform/windows/win_internet_proxy.cpp \
  src/platform/flat_json.cpp \
  -lwininet -ladvapi32
echo "windows layer: built $OUT/win_proxy_check.exe with $CXX"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=""
cleanup() {
  # Waits for this prefix's wineserver to end by itself, then removes the prefix.
  [ -n "$WINEPREFIX" ] || return 0
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# Making a fresh prefix has failed once in a CI run ("could not load kernel32.dll") and never
# again when repeated, so a failed first start gets one more try in a new prefix.
started=no
for attempt in 1 2; do
  WINEPREFIX="$(mktemp -d)"
  export WINEPREFIX
  if wine cmd /c exit 0 </dev/null >"$OUT/wineboot.log" 2>&1; then
    started=yes
    break
  fi
  cp "$OUT/wineboot.log" "$OUT/wineboot-$attempt.log"
  cleanup
  WINEPREFIX=""
done
if [ "$started" != yes ]; then
  echo "SKIP windows layer: Wine cannot start here (see $OUT/wineboot-1.log and -2.log)"
  exit 0
fi

KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
value() {  # the data of one value, or "absent"
  local line
  line="$(wine reg query "$KEY" /v "$1" </dev/null 2>/dev/null | tr -d '\r' | grep -E "^\s+$1\s" || true)"
  if [ -z "$line" ]; then echo absent; else echo "$line" | awk '{print $3}'; fi
}
expect() {  # name expected stage
  local got
  got="$(value "$1")"
  if [ "$got" != "$2" ]; then
    echo "FAIL windows layer ($3): $1 is '$got', expected '$2'"
    exit 1
  fi
}

run() { wine "$OUT/win_proxy_check.exe" "$@" </dev/null; }

run
wine reg add "$KEY" /v ProxyEnable /t REG_DWORD /d 1 /f </dev/null >/dev/null
wine reg add "$KEY" /v ProxyServer /t REG_SZ /d proxy.corp.example:3128 /f </dev/null >/dev/null
expect ProxyEnable 0x1 "user's values"
expect ProxyServer proxy.corp.example:3128 "user's values"
run on "$WINEPREFIX/proxy-backup.txt"
expect ProxyEnable 0x1 on
expect ProxyServer 127.0.0.1:10809 on
run off "$WINEPREFIX/proxy-backup.txt"
expect ProxyEnable 0x1 "off, user's values back"
expect ProxyServer proxy.corp.example:3128 "off, user's values back"
echo "windows layer: on, off and the user's values restored, read back from Wine's registry"

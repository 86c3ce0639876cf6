#!/usr/bin/env bash
# The service units as "cmake --install" writes them (from the build folder
# $1 into a scratch prefix): systemd-analyze verify finds nothing to say
# (skipped when systemd is not on the machine), ExecStart names the installed
# program, and the unit keeps what the service needs: its user in the serial
# ports' group, the settings folder writable, the logs folder, the restart and
# the hardening, with /dev left alone for the serial devices.
set -euo pipefail
build="$1"
fail() { echo "FAIL: $*"; exit 1; }
command -v systemd-analyze >/dev/null || { echo "skipped: systemd-analyze is not installed"; exit 77; }
work=$(mktemp -d /tmp/cdu-units-XXXXXX)
trap 'rm -rf "$work"' EXIT
root="$work/root"
cmake --install "$build" --prefix "$root" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
for unit in cdu cdu-im; do
  file="$root/lib/systemd/system/$unit.service"
  [ -f "$file" ] || fail "missing $file"
  out=$(systemd-analyze verify --man=no "$file" 2>&1) || fail "systemd-analyze verify $unit.service: $out"
  [ -z "$out" ] || fail "systemd-analyze verify $unit.service: $out"
  for want in "ExecStart=$root/bin/$unit --headless --settings=/etc/cdu/$unit.DEF" "Type=simple" "User=cdu" \
              "SupplementaryGroups=dialout" "LogsDirectory=cdu" "WorkingDirectory=/var/log/cdu" "Restart=on-failure" \
              "ProtectSystem=strict" "ReadWritePaths=/etc/cdu" "NoNewPrivileges=yes" "PrivateTmp=yes"; do
    grep -qxF "$want" "$file" || fail "$unit.service lacks $want"
  done
  for refused in "PrivateDevices=yes" "DevicePolicy=closed" "DevicePolicy=strict"; do
    ! grep -qxF "$refused" "$file" || fail "$unit.service: $refused would hide the serial devices"
  done
done
grep -qx "m cdu dialout" "$root/lib/sysusers.d/cdu.conf" || fail "sysusers.d: cdu not in dialout"
grep -q "^d /etc/cdu 0750 cdu cdu" "$root/lib/tmpfiles.d/cdu.conf" || fail "tmpfiles.d: no /etc/cdu for cdu"
echo "ok: cdu.service and cdu-im.service verified"

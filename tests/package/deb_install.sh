#!/usr/bin/env bash
# Builds the Debian package from the build folder given as $1, unpacks it into
# a scratch root (dpkg -x) and runs the installed programs from there. Checks
# the declared dependencies and the installed manual pages and README.
set -euo pipefail
build="$1"
work=$(mktemp -d /tmp/cdu-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no package built"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libncursesw6 libstdc++6; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done
[ "$(dpkg-deb -f "$deb" Package)" = cdu ] || fail "package name"

root="$work/root"
dpkg -x "$deb" "$root"
for f in usr/bin/cdu usr/bin/cdu-im usr/bin/rxsim usr/share/man/man1/cdu.1 usr/share/man/man1/cdu-im.1 \
         usr/share/man/man1/rxsim.1 usr/share/doc/cdu/README.md; do
  [ -e "$root/$f" ] || fail "missing $f"
done
out=$("$root/usr/bin/cdu" --version) || fail "cdu --version"
case "$out" in "cdu "[0-9]*) ;; *) fail "cdu --version said: $out" ;; esac
out=$("$root/usr/bin/cdu-im" --version) || fail "cdu-im --version"
case "$out" in "cdu-im "[0-9]*) ;; *) fail "cdu-im --version said: $out" ;; esac
out=$("$root/usr/bin/rxsim" --version) || fail "rxsim --version"
case "$out" in "rxsim "[0-9]*) ;; *) fail "rxsim --version said: $out" ;; esac
echo "ok: $(basename "$deb") ($depends)"

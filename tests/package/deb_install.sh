#!/usr/bin/env bash
# Builds the Debian package from the build folder given as $1, unpacks it into
# a scratch root (dpkg -x) and runs the installed programs from there. Checks
# the declared dependencies, the installed manual pages, README, changelog and
# copyright file, lintian's verdict (when lintian is installed: no error and
# no warning), and that the manual pages read the same from the source tree
# ($2) as installed, from any folder.
set -euo pipefail
build="$1"
src="$2"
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
for f in usr/bin/cdu usr/bin/cdu-im usr/bin/rxsim usr/share/man/man1/cdu.1.gz usr/share/man/man1/cdu-im.1.gz \
         usr/share/man/man1/rxsim.1.gz usr/share/man/man5/cdu.DEF.5.gz usr/share/doc/cdu/README.md \
         usr/share/doc/cdu/changelog.gz usr/share/doc/cdu/copyright usr/lib/systemd/system/cdu.service \
         usr/lib/systemd/system/cdu-im.service usr/lib/sysusers.d/cdu.conf usr/lib/tmpfiles.d/cdu.conf; do
  [ -e "$root/$f" ] || fail "missing $f"
done
grep -qx "ExecStart=/usr/bin/cdu-im --headless --settings=/etc/cdu/cdu-im.DEF" \
  "$root/usr/lib/systemd/system/cdu-im.service" || fail "cdu-im.service does not run /usr/bin/cdu-im"
dpkg-deb -e "$deb" "$work/control"
grep -q "systemd-sysusers cdu.conf" "$work/control/postinst" || fail "postinst makes no service user"
grep -q "^License: BSD-2-clause" "$root/usr/share/doc/cdu/copyright" || fail "copyright: no BSD-2-clause licence"
grep -q "^Copyright: .*The CDU developers" "$root/usr/share/doc/cdu/copyright" || fail "copyright: no holder"
zcat "$root/usr/share/doc/cdu/changelog.gz" | head -1 | grep -q "^cdu ($(dpkg-deb -f "$deb" Version))" ||
  fail "changelog does not start with this version"

if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }
  if grep -q "^[EW]: " "$work/lintian.log"; then cat "$work/lintian.log"; fail "lintian"; fi
fi

# Each page from the source tree and installed, read by man from elsewhere
# (an .so request would be looked up in the current folder).
if command -v man >/dev/null; then
  for page in man1/cdu.1:cdu man1/cdu-im.1:cdu-im man1/rxsim.1:rxsim man5/cdu.DEF.5:cdu-im.DEF; do
    file=${page%%:*} name=${page#*:}
    for where in "$src/man/$(basename "$file")" "$root/usr/share/man/$file.gz"; do
      text=$(cd "$work" && LC_ALL=C MANWIDTH=80 man -l "$where" 2>&1) || fail "man -l $where: $text"
      printf '%s\n' "$text" | sed -n '/^NAME/,/^[A-Z]/p' | grep -Fq -- "$name" || fail "man -l $where: no $name in NAME"
    done
  done
fi
out=$("$root/usr/bin/cdu" --version) || fail "cdu --version"
case "$out" in "cdu "[0-9]*) ;; *) fail "cdu --version said: $out" ;; esac
out=$("$root/usr/bin/cdu-im" --version) || fail "cdu-im --version"
case "$out" in "cdu-im "[0-9]*) ;; *) fail "cdu-im --version said: $out" ;; esac
out=$("$root/usr/bin/rxsim" --version) || fail "rxsim --version"
case "$out" in "rxsim "[0-9]*) ;; *) fail "rxsim --version said: $out" ;; esac
echo "ok: $(basename "$deb") ($depends)"

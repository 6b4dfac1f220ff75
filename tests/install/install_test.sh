#!/usr/bin/env bash
# cmake --install under a fresh prefix, then the installed quorvex on an
# installed sample; cpack's Debian package and its dependencies.
# Usage: install_test.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/ltr-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || fail "cmake --install: $(tail -3 "$work/install.log")"
for f in bin/quorvex bin/ltrgen bin/ltrscore share/man/man1/quorvex.1 share/ltrwatch/events.schema.json \
         share/ltrwatch/check_events.py share/ltrwatch/samples/passport.edges; do
  [ -e "$work/prefix/$f" ] || fail "not installed: $f"
done
if [ -e "$build/talvesk" ]; then
  for f in bin/talvesk share/man/man1/talvesk.1; do [ -e "$work/prefix/$f" ] || fail "not installed: $f"; done
fi

# The installed program runs from anywhere, on the installed sample.
mkdir -p "$work/run"
(cd "$work/run" && env -i PATH=/usr/bin:/bin TZ=UTC TRACKCONSOLE=none TRACKPACE=fast TRACKSTARTTIME=1100000000 \
   TRACKCOM1="edges:$work/prefix/share/ltrwatch/samples/passport.edges" TRACKEVENTS=e.jsonl \
   timeout 20 "$work/prefix/bin/quorvex" >out.txt 2>&1) || fail "installed quorvex: $(tail -3 "$work/run/out.txt")"
[ "$(grep -c . "$work/run/e.jsonl" 2>/dev/null)" -gt 100 ] || fail "installed quorvex wrote no events"
timeout 10 "$work/prefix/bin/quorvex" help </dev/null >"$work/help.txt" 2>&1
[ $? -eq 1 ] && grep -q "TRACKMQTT" "$work/help.txt" || fail "installed quorvex's help"

# Man pages that man can lay out without warnings.
if command -v man >/dev/null; then
  for page in "$work"/prefix/share/man/man1/*.1; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "ENVIRONMENT" || fail "$(basename "$page") has no ENVIRONMENT"
  done
fi

# The Debian package: the same files under /usr, and the runtime libraries as dependencies.
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  (cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || fail "cpack: $(tail -3 "$work/cpack.log")"
  deb=$(ls "$work"/pkg/*.deb 2>/dev/null | head -1)
  if [ -n "$deb" ]; then
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libmosquitto1 libsndfile1 libncursesw6 libstdc++6; do
      [[ $depends == *"$lib"* ]] || fail "package does not depend on $lib: $depends"
    done
    contents=$(dpkg-deb -c "$deb")
    grep -q "\./usr/bin/quorvex$" <<<"$contents" || fail "package lacks /usr/bin/quorvex"
    grep -q "\./usr/share/man/man1/quorvex\.1" <<<"$contents" || fail "package lacks the man page"
  else
    fail "cpack made no package"
  fi
else
  echo "dpkg-deb or dpkg-shlibdeps missing (dpkg-dev): the package is not checked"
fi

if [ "$failures" -gt 0 ]; then
  echo "install: $failures failure(s)"
  exit 1
fi
echo "install: prefix, installed run, man pages and package as expected"

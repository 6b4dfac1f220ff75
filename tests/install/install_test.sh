#!/usr/bin/env bash
# cmake --install under a fresh prefix, then the installed quorvex on an
# installed sample; cpack's Debian package: its files laid out as Debian lays
# them out, stripped binaries whose symbols are in the -dbgsym package, its
# dependencies, the installed demo on the installed site, and lintian.
# Usage: install_test.sh BUILD_DIR
set -uo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ltr-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

pages="quorvex ltrgen ltrscore ltrcalls ltrwatch-demo"
[ -e "$build/talvesk" ] && pages="$pages talvesk"

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || fail "cmake --install: $(tail -3 "$work/install.log")"
for f in bin/quorvex bin/ltrgen bin/ltrscore bin/ltrwatch-demo share/ltrwatch/events.schema.json \
         share/ltrwatch/check_events.py share/ltrwatch/samples/passport.edges share/ltrwatch/scenarios/regular.scn \
         share/ltrwatch/demo/busy.flac share/ltrwatch/demo/0001Sys.txt share/ltrwatch/demo/0001Grp.txt \
         share/doc/ltrwatch/copyright; do
  [ -e "$work/prefix/$f" ] || fail "not installed: $f"
done
[ -e "$build/talvesk" ] && { [ -e "$work/prefix/bin/talvesk" ] || fail "not installed: bin/talvesk"; }

# Compressed as Debian does (gzip -9n: the same bytes every time, no name or
# time stamp inside), from the sources as they are.
same_gzip() {  # SOURCE INSTALLED
  if [ ! -e "$2" ]; then
    fail "not installed: ${2#"$work"/}"
  elif ! cmp -s <(gzip -9nc "$1") "$2"; then
    fail "${2#"$work"/} is not $1 gzipped -9n"
  fi
}
for p in $pages; do same_gzip "$source_dir/docs/man/$p.1" "$work/prefix/share/man/man1/$p.1.gz"; done
same_gzip "$source_dir/README.md" "$work/prefix/share/doc/ltrwatch/README.md.gz"
same_gzip "$source_dir/cmake/deb/changelog" "$work/prefix/share/doc/ltrwatch/changelog.gz"

# The installed program runs from anywhere, on the installed sample.
mkdir -p "$work/run"
(cd "$work/run" && env -i PATH=/usr/bin:/bin TZ=UTC TRACKCONSOLE=none TRACKPACE=fast TRACKSTARTTIME=1100000000 \
   TRACKCOM1="edges:$work/prefix/share/ltrwatch/samples/passport.edges" TRACKEVENTS=e.jsonl \
   timeout 20 "$work/prefix/bin/quorvex" >out.txt 2>&1) || fail "installed quorvex: $(tail -3 "$work/run/out.txt")"
[ "$(grep -c . "$work/run/e.jsonl" 2>/dev/null)" -gt 100 ] || fail "installed quorvex wrote no events"
timeout 10 "$work/prefix/bin/quorvex" help </dev/null >"$work/help.txt" 2>&1
[ $? -eq 1 ] && grep -q "TRACKMQTT" "$work/help.txt" || fail "installed quorvex's help"

# Man pages that man can lay out without warnings: the programs' with their
# settings, the tools' with their options.
if command -v man >/dev/null; then
  for p in $pages; do
    page="$work/prefix/share/man/man1/$p.1.gz"
    [ -e "$page" ] || continue
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$p.1: $warnings"
    case $p in
      ltrgen | ltrscore | ltrcalls) sections="OPTIONS EXIT.STATUS EXAMPLES" ;;
      *) sections="ENVIRONMENT" ;;
    esac
    for s in $sections; do
      MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^$s" || fail "$p.1 has no ${s/./ }"
    done
  done
fi

# The Debian package: the same files under /usr, and the runtime libraries as dependencies.
if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  echo "dpkg-deb or dpkg-shlibdeps missing (dpkg-dev): the package is not checked"
else
  (cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || fail "cpack: $(tail -3 "$work/cpack.log")"
  deb=$(ls "$work"/pkg/ltrwatch_*.deb 2>/dev/null | head -1)
  ddeb=$(ls "$work"/pkg/ltrwatch-dbgsym_*.ddeb 2>/dev/null | head -1)
  if [ -z "$deb" ]; then
    fail "cpack made no package"
  else
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libmosquitto1 libsndfile1 libncursesw6 libsqlite3-0 libstdc++6; do
      [[ $depends == *"$lib"* ]] || fail "package does not depend on $lib: $depends"
    done
    contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
    for f in usr/bin/quorvex usr/bin/talvesk usr/bin/ltrgen usr/bin/ltrscore usr/bin/ltrcalls usr/bin/ltrwatch-demo \
             usr/share/doc/ltrwatch/README.md.gz usr/share/doc/ltrwatch/copyright usr/share/doc/ltrwatch/changelog.gz \
             usr/share/ltrwatch/demo/busy.flac usr/share/ltrwatch/events.schema.json; do
      grep -qx "\./$f" <<<"$contents" || fail "package lacks /$f"
    done
    for p in $pages; do grep -qx "\./usr/share/man/man1/$p\.1\.gz" <<<"$contents" || fail "package lacks $p.1.gz"; done
    grep -q "\.1$" <<<"$contents" && fail "an uncompressed man page in the package: $(grep "\.1$" <<<"$contents")"
    grep -q "ltr-mksample\|ltr-quality" <<<"$contents" && fail "the developers' tools are in the package"

    # Stripped binaries; each one's symbols in the -dbgsym package under its build id.
    root="$work/root"
    dpkg-deb -x "$deb" "$root"
    if [ -z "$ddeb" ]; then
      fail "cpack made no -dbgsym package"
    else
      dpkg-deb -x "$ddeb" "$work/dbgsym"
      [ "$(dpkg-deb -f "$ddeb" Depends)" = "ltrwatch (= $(dpkg-deb -f "$deb" Version))" ] ||
        fail "the -dbgsym package depends on $(dpkg-deb -f "$ddeb" Depends)"
      for b in quorvex talvesk ltrgen ltrscore; do
        elf="$root/usr/bin/$b"
        readelf -S "$elf" | grep -q "\.debug_info" && fail "$b is not stripped"
        id=$(readelf -n "$elf" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
        symbols="$work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
        if [ -z "$id" ] || [ ! -f "$symbols" ]; then
          fail "no debug symbols of $b (build id '$id')"
        else
          # A build without -g (Release) has only the symbol table to give.
          if readelf -S "$build/$b" 2>/dev/null | grep -q "\.debug_info"; then
            readelf -S "$symbols" | grep -q "\.debug_info" || fail "$symbols holds no debug information"
          fi
        fi
      done
    fi
    # md5sums name the files as installed, and they match.
    for p in "$deb" $ddeb; do
      unpacked="$work/md5-$(basename "$p")"
      dpkg-deb -R "$p" "$unpacked"
      (cd "$unpacked" && md5sum --quiet -c DEBIAN/md5sums >/dev/null 2>&1) || fail "$(basename "$p"): md5sums do not match"
    done

    # The installed demo command on the installed site, from the package's
    # own files: the site's files copied to the user's folder, the calls
    # followed (by rigctld's dummy rig when it is installed), and nothing
    # left running after it.
    home="$work/home"
    mkdir -p "$home"
    (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$home" TZ=UTC TRACKCONSOLE=none TRACKPACE=fast \
       TRACKSTARTTIME=1100000000 TRACKEVENTS="$work/demo.jsonl" \
       timeout 25 setsid --wait sh -c 'echo $$ > demo.sid; exec "$0" --once' "$root/usr/bin/ltrwatch-demo" \
       >"$work/demo.out" 2>&1) || fail "installed ltrwatch-demo: $(tail -3 "$work/demo.out")"
    for f in 0001Sys.txt 0001Grp.txt; do
      [ -s "$home/.local/share/ltrwatch/demo/$f" ] || fail "the demo kept no $f in ~/.local/share/ltrwatch/demo"
    done
    ends=$(grep -c '"type":"call_end"' "$work/demo.jsonl" 2>/dev/null)
    # the bundled site: 45 transmissions, 24 calls as the tracker holds them
    [ "${ends:-0}" -ge 20 ] || fail "the demo's tracker ended ${ends:-no} calls"
    if command -v rigctld >/dev/null; then
      grep -q '"type":"receiver".*"model":"RIGCTL","state":"tuned"' "$work/demo.jsonl" ||
        fail "the demo did not tune rigctld's dummy rig: $(cat "$work/demo.out")"
      grep -q "rigctl -m 2 -r 127.0.0.1:[0-9]* f" "$work/demo.out" || fail "the demo did not say how to watch the rig"
    fi
    left=$(ps -o pid=,args= -s "$(cat "$work/demo.sid" 2>/dev/null || echo 0)" 2>/dev/null)
    [ -z "$left" ] || fail "still running after the demo: $left"

    # lintian: no errors; its warnings said.
    if command -v lintian >/dev/null; then
      lintian --tag-display-limit 0 "$deb" ${ddeb:+"$ddeb"} >"$work/lintian.txt" 2>&1
      grep "^E:" "$work/lintian.txt" | while read -r l; do echo "FAIL: lintian: $l"; done
      errors=$(grep -c "^E:" "$work/lintian.txt")
      [ "$errors" -eq 0 ] || failures=$((failures + errors))
      grep "^W:" "$work/lintian.txt" | sed 's/^/lintian warning: /'
    else
      echo "lintian missing (apt-get install lintian): the package is not linted"
    fi
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "install: $failures failure(s)"
  exit 1
fi
echo "install: prefix, installed run, man pages, package, debug symbols and demo as expected"

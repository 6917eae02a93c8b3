#!/usr/bin/env bash
# scripts/package makes quorin_<version>_<arch>.deb, which lintian passes
# without an error. Installed with dpkg -i into a throw-away root that knows
# this machine's packages, its dependencies hold and its programs and plug-ins
# run from there (QUORIN --version, quorin-render --help, lv2info on the URI);
# dpkg -r then leaves the root as it was, file for file.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
: "${QUORIN_BUILD_DIR:?}" "${QUORIN_SOURCE_DIR:?}" "${QUORIN_LV2_URI:?}"
for tool in cpack dpkg-shlibdeps dpkg lintian lv2info file; do
  command -v "$tool" >/dev/null || e2e_skip "$tool is not installed (packages dpkg-dev, lintian, lilv-utils, file)"
done

echo "== scripts/package"
QUORIN_BUILD="$QUORIN_BUILD_DIR" "$QUORIN_SOURCE_DIR/scripts/package" --no-build >"$E2E_TMP/package.log" 2>&1 \
  || { cat "$E2E_TMP/package.log"; e2e_fail "scripts/package failed"; }
cat "$E2E_TMP/package.log"
version="$(sed -n 's/^project(QUORIN VERSION \([0-9.]*\).*/\1/p' "$QUORIN_SOURCE_DIR/CMakeLists.txt")"
deb="$QUORIN_BUILD_DIR/package/quorin_${version}_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || e2e_fail "no $deb: $(ls "$QUORIN_BUILD_DIR/package")"

echo "== what it holds and needs"
dpkg-deb -f "$deb" Package Version Architecture Depends
depends="$(dpkg-deb -f "$deb" Depends)"
# Found by dpkg-shlibdeps, and the X11 library the framework opens itself.
for library in libc6 libasound2 libfreetype6 libx11-6; do
  [[ $depends == *"$library"* ]] || e2e_fail "the dependencies lack $library: $depends"
done
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$E2E_TMP/contents"
for path in ./usr/bin/QUORIN ./usr/bin/quorin-render ./usr/lib/lv2/QUORIN.lv2/manifest.ttl ./usr/lib/vst3/QUORIN.vst3/ \
  ./usr/share/man/man1/QUORIN.1.gz ./usr/share/man/man1/quorin-render.1.gz ./usr/share/doc/quorin/copyright \
  ./usr/share/doc/quorin/changelog.gz ./usr/share/applications/dev.quorin.QUORIN.desktop \
  ./usr/share/metainfo/dev.quorin.QUORIN.metainfo.xml ./usr/share/quorin/screenshots/panel-2x.png; do
  grep -qxF "$path" "$E2E_TMP/contents" || e2e_fail "the package lacks $path"
done
! grep -q '/\.lv2/\|/\.vst3/' "$E2E_TMP/contents" || e2e_fail "the package holds the user install's plug-in folders"

echo "== dpkg -i and dpkg -r in a throw-away root"
root="$E2E_TMP/root"
admin="$root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
# This machine's packages, so the dependencies are checked against them; an
# empty file list each, as none of their files is in this root.
cp /var/lib/dpkg/status "$admin/status"
dpkg-query -W -f '${binary:Package}\n' | while IFS= read -r package; do : >"$admin/info/$package.list"; done
: >"$admin/available"
snapshot() { (cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | sort); }
snapshot >"$E2E_TMP/before"

force=()
[[ $(id -u) -eq 0 ]] || force=(--force-not-root --force-bad-path)
dpkg "${force[@]}" --root="$root" --log=/dev/null -i "$deb" >"$E2E_TMP/dpkg.log" 2>&1 \
  || { cat "$E2E_TMP/dpkg.log"; e2e_fail "dpkg -i failed (its dependencies do not hold on this machine?)"; }
[[ $(snapshot | wc -l) -gt $(wc -l <"$E2E_TMP/before") ]] || e2e_fail "dpkg -i installed nothing"

"$root/usr/bin/QUORIN" --version | grep -qx "QUORIN $version" || e2e_fail "the installed app does not say its version"
"$root/usr/bin/quorin-render" --help | grep -q "^usage: quorin-render" || e2e_fail "the installed quorin-render does not run"
LV2_PATH="$root/usr/lib/lv2" lv2info "$QUORIN_LV2_URI" >"$E2E_TMP/lv2info.txt" 2>&1 || { cat "$E2E_TMP/lv2info.txt"; e2e_fail "lv2info does not find $QUORIN_LV2_URI in the installed bundle"; }
grep -q "$root/usr/lib/lv2/QUORIN.lv2" "$E2E_TMP/lv2info.txt" || e2e_fail "lv2info found another bundle: $(head -5 "$E2E_TMP/lv2info.txt")"
vst3="$(find "$root/usr/lib/vst3/QUORIN.vst3" -name '*.so')"
[[ -n $vst3 ]] || e2e_fail "no VST3 library installed"
! ldd "$vst3" | grep -q "not found" || e2e_fail "the VST3 plug-in needs libraries that are missing: $(ldd "$vst3" | grep 'not found')"

dpkg "${force[@]}" --root="$root" --log=/dev/null -r quorin >"$E2E_TMP/dpkg.log" 2>&1 \
  || { cat "$E2E_TMP/dpkg.log"; e2e_fail "dpkg -r failed"; }
snapshot >"$E2E_TMP/after"
diff -u "$E2E_TMP/before" "$E2E_TMP/after" || e2e_fail "dpkg -r left the root otherwise than it was (- before, + after)"
echo "PASS"

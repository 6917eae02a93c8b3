#!/usr/bin/env bash
# `cmake --install` with a prefix and DESTDIR puts every file where a
# distribution expects it, and nothing else; the staged desktop entry and
# metainfo pass their validators. scripts/install installs the same files for
# one user (plug-ins in ~/.lv2 and ~/.vst3) and scripts/uninstall leaves the
# home folder as it found it. The metainfo's screenshot is the installed
# panel image, as large as the metainfo says.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
: "${QUORIN_BUILD_DIR:?}" "${QUORIN_SOURCE_DIR:?}" "${QUORIN_LV2_BUNDLE:?}" "${QUORIN_VST3_BUNDLE:?}"
for tool in desktop-file-validate appstreamcli identify; do
  command -v "$tool" >/dev/null || e2e_skip "$tool is not installed (packages desktop-file-utils, appstream, imagemagick)"
done
app_id=dev.quorin.QUORIN

# The files a bundle holds, as relative paths under a folder.
bundle_files() {   # bundle destination-folder
  (cd "$(dirname "$1")" && find "$(basename "$1")" -type f | sed "s|^|$2/|")
}

expected_layout() {   # bindir datadir lv2dir vst3dir docdir
  printf '%s\n' "$1/QUORIN" "$1/quorin-render" \
    "$2/applications/$app_id.desktop" "$2/metainfo/$app_id.metainfo.xml" \
    "$2/man/man1/QUORIN.1.gz" "$2/man/man1/quorin-render.1.gz" \
    "$2/icons/hicolor/scalable/apps/$app_id.svg" "$2/quorin/screenshots/panel-2x.png" "$5/README.md" "$5/LICENSE"
  for size in 16 32 48 64 128 256; do echo "$2/icons/hicolor/${size}x${size}/apps/$app_id.png"; done
  bundle_files "$QUORIN_LV2_BUNDLE" "$3"
  bundle_files "$QUORIN_VST3_BUNDLE" "$4"
}

compare_layout() {   # root expected-file what
  (cd "$1" && find . -type f -o -type l | sed 's|^\./||') | sort >"$E2E_TMP/actual"
  sort "$2" >"$E2E_TMP/expected"
  if ! diff -u "$E2E_TMP/expected" "$E2E_TMP/actual" >"$E2E_TMP/layout.diff"; then
    cat "$E2E_TMP/layout.diff" >&2
    e2e_fail "$3: the installed files differ from the layout (- expected, + installed)"
  fi
  echo "$3: $(wc -l <"$E2E_TMP/actual") files, as expected"
}

echo "== cmake --install --prefix /usr with DESTDIR"
stage="$E2E_TMP/stage"
DESTDIR="$stage" cmake --install "$QUORIN_BUILD_DIR" --prefix /usr >"$E2E_TMP/install.log" 2>&1 \
  || { cat "$E2E_TMP/install.log"; e2e_fail "cmake --install failed"; }
expected_layout usr/bin usr/share usr/lib/lv2 usr/lib/vst3 usr/share/doc/quorin >"$E2E_TMP/system.layout"
compare_layout "$stage" "$E2E_TMP/system.layout" "system install"

entry="$stage/usr/share/applications/$app_id.desktop"
desktop-file-validate "$entry" || e2e_fail "desktop-file-validate refuses $entry"
grep -qx "Exec=/usr/bin/QUORIN" "$entry" || e2e_fail "the entry does not start the installed app: $(grep Exec "$entry")"
metainfo="$stage/usr/share/metainfo/$app_id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || e2e_fail "appstreamcli refuses the metainfo"
# The published screenshot is the installed file: the same name and size.
image="$(grep -o '<image [^>]*>[^<]*</image>' "$metainfo")" || e2e_fail "the metainfo has no screenshot"
url="$(sed 's|<image[^>]*>||; s|</image>||' <<<"$image")"
shot="$stage/usr/share/quorin/screenshots/${url##*/}"
[[ -f $shot ]] || e2e_fail "the metainfo's screenshot $url is not an installed one"
size="$(sed -n 's/.*width="\([0-9]*\)" height="\([0-9]*\)".*/\1x\2/p' <<<"$image")"
[[ "$(identify -format '%wx%h' "$shot")" == "$size" ]] \
  || e2e_fail "the screenshot is $(identify -format '%wx%h' "$shot"), the metainfo says ${size:-no size}"
for program in QUORIN quorin-render; do
  [[ -x $stage/usr/bin/$program ]] || e2e_fail "$program is not executable"
done
"$stage/usr/bin/QUORIN" --version | grep -q "^QUORIN [0-9]" || e2e_fail "the staged app does not run"
"$stage/usr/bin/quorin-render" --help | grep -q "^usage: quorin-render" || e2e_fail "the staged quorin-render does not run"

echo "== scripts/install and scripts/uninstall for one user"
e2e_new_home 1
unset XDG_DATA_HOME
echo keep >"$HOME/.config/mine"
mkdir -p "$HOME/.local/share/QUORIN/presets" && echo mine >"$HOME/.local/share/QUORIN/presets/Mine.preset"
(cd "$HOME" && find . -type f -o -type l | sort) >"$E2E_TMP/home.before"

QUORIN_BUILD="$QUORIN_BUILD_DIR" "$QUORIN_SOURCE_DIR/scripts/install" --no-build >"$E2E_TMP/user.log" 2>&1 \
  || { cat "$E2E_TMP/user.log"; e2e_fail "scripts/install --no-build failed"; }
expected_layout .local/bin .local/share .lv2 .vst3 .local/share/doc/quorin >"$E2E_TMP/user.layout"
printf '%s\n' .config/mine .local/share/QUORIN/presets/Mine.preset .local/share/QUORIN/installed-files >>"$E2E_TMP/user.layout"
# The desktop tools may add their caches; they are not QUORIN's files.
find "$HOME" -name 'mimeinfo.cache' -delete -o -name 'icon-theme.cache' -delete
compare_layout "$HOME" "$E2E_TMP/user.layout" "user install"

# A second install over the first leaves the same files (nothing lingers).
QUORIN_BUILD="$QUORIN_BUILD_DIR" "$QUORIN_SOURCE_DIR/scripts/install" --no-build >"$E2E_TMP/user.log" 2>&1 \
  || { cat "$E2E_TMP/user.log"; e2e_fail "scripts/install --no-build failed the second time"; }
find "$HOME" -name 'mimeinfo.cache' -delete -o -name 'icon-theme.cache' -delete
compare_layout "$HOME" "$E2E_TMP/user.layout" "user install, again"

"$QUORIN_SOURCE_DIR/scripts/uninstall" >"$E2E_TMP/uninstall.log" 2>&1 || { cat "$E2E_TMP/uninstall.log"; e2e_fail "scripts/uninstall failed"; }
find "$HOME" -name 'mimeinfo.cache' -delete -o -name 'icon-theme.cache' -delete
(cd "$HOME" && find . -type f -o -type l | sort) >"$E2E_TMP/home.after"
diff -u "$E2E_TMP/home.before" "$E2E_TMP/home.after" || e2e_fail "scripts/uninstall left other files than were there before (- before, + after)"
for folder in .lv2/QUORIN.lv2 .vst3/QUORIN.vst3 .local/share/doc/quorin; do
  [[ ! -e $HOME/$folder ]] || e2e_fail "scripts/uninstall left $folder"
done
echo "PASS"

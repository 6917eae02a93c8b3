#!/usr/bin/env bash
# scripts/install puts the app in the desktop menu: a desktop entry that
# starts the installed binary, the icon at every size the art generator draws
# and as SVG, and AppStream metainfo; desktop-file-validate and
# appstreamcli validate accept them. It also puts the LV2 bundle in place of
# an earlier one, whose files do not linger.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
: "${QUORIN_BUILD_DIR:?}" "${QUORIN_SOURCE_DIR:?}"
for tool in desktop-file-validate appstreamcli identify; do
  command -v "$tool" >/dev/null || e2e_skip "$tool is not installed (packages desktop-file-utils, appstream, imagemagick)"
done

e2e_new_home 1
unset XDG_DATA_HOME
# What the framework-built LV2 of earlier versions installed.
mkdir -p "$HOME/.lv2/QUORIN.lv2"
touch "$HOME/.lv2/QUORIN.lv2/libQUORIN.so" "$HOME/.lv2/QUORIN.lv2/dsp.ttl" "$HOME/.lv2/QUORIN.lv2/ui.ttl"
QUORIN_BUILD="$QUORIN_BUILD_DIR" "$QUORIN_SOURCE_DIR/scripts/install" --no-build >"$E2E_TMP/install.log" 2>&1 \
  || { cat "$E2E_TMP/install.log"; e2e_fail "scripts/install --no-build failed"; }

data="$HOME/.local/share"
app_id=dev.quorin.QUORIN
entry="$data/applications/$app_id.desktop"

echo "== the LV2 bundle"
bundle="$HOME/.lv2/QUORIN.lv2"
for file in manifest.ttl quorin.ttl presets.ttl quorin.so; do
  [[ -s "$bundle/$file" ]] || e2e_fail "the installed bundle has no $file"
done
for file in libQUORIN.so dsp.ttl ui.ttl; do
  [[ ! -e "$bundle/$file" ]] || e2e_fail "the earlier bundle's $file is still installed"
done

echo "== the desktop entry"
desktop-file-validate "$entry" || e2e_fail "desktop-file-validate refuses $entry"
grep -qx "Exec=$HOME/.local/bin/QUORIN" "$entry" || e2e_fail "the entry does not start the installed app: $(grep Exec "$entry")"
[[ -x $HOME/.local/bin/QUORIN ]] || e2e_fail "no installed app"
grep -qx "Icon=$app_id" "$entry" || e2e_fail "the entry names another icon"

echo "== the AppStream metainfo"
appstreamcli validate --no-net "$data/metainfo/$app_id.metainfo.xml" || e2e_fail "appstreamcli refuses the metainfo"

echo "== the icon, in the pixel sizes and as SVG"
for size in 16 32 48 64 128 256; do
  png="$data/icons/hicolor/${size}x${size}/apps/$app_id.png"
  [[ -f $png ]] || e2e_fail "no $png"
  [[ "$(identify -format '%wx%h' "$png")" == "${size}x${size}" ]] || e2e_fail "$png is not $size x $size"
done
grep -q '<svg' "$data/icons/hicolor/scalable/apps/$app_id.svg" || e2e_fail "no SVG icon"

echo "PASS"

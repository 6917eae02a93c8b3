#!/usr/bin/env bash
# The LV2 bundle's Turtle as hosts read it.
#
#   lv2_metadata.sh step MEND_SCRIPT   the build's mending step (cmake/Lv2Metadata.cmake)
#                                      on the Turtle JUCE 7.0.5's helper wrote for QUORIN
#                                      (lv2_raw/ beside this script)
#   lv2_metadata.sh bundle BUNDLE URI  the built bundle through lv2info (lilv-utils, with
#                                      the LV2 core vocabulary from lv2-dev)
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib/common.sh"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fail() { e2e_fail "$@"; }

mend() { cmake -DBUNDLE="$1" -P "$mend_script"; }

check_step() {
  mend_script="$1"
  local bundle="$E2E_TMP/QUORIN.lv2"
  cp -r "$here/lv2_raw" "$bundle"

  mend "$bundle" >/dev/null || fail "the mending step failed on JUCE's own output"
  grep -q $'\ta lv2:DelayPlugin ;' "$bundle/dsp.ttl" || fail "dsp.ttl does not give the class lv2:DelayPlugin"
  grep -q $'\ta lv2:Plugin ;' "$bundle/manifest.ttl" || fail "manifest.ttl lost lv2:Plugin, which hosts scan for"
  ! grep -q '<>' "$bundle/dsp.ttl" || fail "dsp.ttl still holds an empty IRI: $(grep '<>' "$bundle/dsp.ttl")"
  grep -q 'foaf:homepage <https://quorin.dev>' "$bundle/dsp.ttl" || fail "the author's homepage is gone"
  ! grep -q 'pset:Preset' "$bundle/manifest.ttl" || fail "manifest.ttl still lists the nameless preset"
  grep -q 'ui:X11UI' "$bundle/manifest.ttl" || fail "manifest.ttl lost the editor's entry"

  cp -r "$bundle" "$E2E_TMP/once"
  mend "$bundle" >/dev/null || fail "the mending step failed on a bundle it had mended"
  diff -r "$E2E_TMP/once" "$bundle" >/dev/null || fail "mending a mended bundle changed it"

  # Turtle this step does not know stops the build with the file's name.
  local odd="$E2E_TMP/odd.lv2" message
  cp -r "$here/lv2_raw" "$odd"
  sed -i 's/\ta lv2:Plugin ;/\ta lv2:Plugin, lv2:UtilityPlugin ;/' "$odd/dsp.ttl"
  if message="$(mend "$odd" 2>&1)"; then fail "the mending step passed Turtle it cannot mend"; fi
  grep -q "$odd/dsp.ttl" <<<"$message" || fail "the mending step failed without naming the file: $message"
  echo "PASS: the mending step gives the class, drops empty IRIs and the nameless preset, and stops on unknown Turtle"
}

check_bundle() {
  local bundle="$1" uri="$2" info
  command -v lv2info >/dev/null || fail "lv2info is not installed (Debian package lilv-utils; scripts/test installs it)"
  [[ -d /usr/lib/lv2/core.lv2 ]] || fail "the LV2 core vocabulary is not installed (Debian package lv2-dev; scripts/test installs it)"

  # Only this bundle and the vocabulary: an installed QUORIN must not stand in.
  mkdir "$E2E_TMP/path"
  ln -s "$(cd "$bundle" && pwd)" "$E2E_TMP/path/QUORIN.lv2"
  info="$(LV2_PATH="$E2E_TMP/path:/usr/lib/lv2" lv2info "$uri" 2>&1)" || fail "lv2info cannot read $bundle: $info"

  field() { sed -n "s/^\t$1: *//p" <<<"$info"; }
  [[ "$(field Class)" == "Delay Plugin" ]] || fail "lv2info gives the class \"$(field Class)\", not \"Delay Plugin\""
  [[ "$(field Author)" == "QUORIN" ]] || fail "lv2info gives the author \"$(field Author)\""
  [[ "$(field 'Author Homepage')" == "https://quorin.dev" ]] || fail "lv2info gives the homepage \"$(field 'Author Homepage')\""
  ! grep -q '^\s*Author Email:' <<<"$info" || fail "lv2info shows an author e-mail: $(field 'Author Email')"
  ! grep -q 'file://.*dsp.ttl' <<<"$(grep Author <<<"$info")" || fail "an author field is a file path"
  # Preset names follow the "Presets:" heading, one a line, up to the first port.
  local presets
  presets="$(sed -n '/^\tPresets:/,/^\tPort 0:/p' <<<"$info" | sed '1s/^\tPresets: *//;$d' | sed '/^$/d')"
  ! grep -qx '\s\+' <<<"$presets" || fail "lv2info lists a preset without a name"
  echo "PASS: lv2info: class Delay Plugin, author QUORIN with https://quorin.dev, no e-mail, no nameless preset"
}

case "${1:-}" in
  step) check_step "$2" ;;
  bundle) check_bundle "$2" "$3" ;;
  *) echo "usage: lv2_metadata.sh step MEND_SCRIPT | bundle BUNDLE URI" >&2; exit 2 ;;
esac

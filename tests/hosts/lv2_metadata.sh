#!/usr/bin/env bash
# The LV2 bundle's Turtle as hosts read it.
#
#   lv2_metadata.sh bundle BUNDLE URI     the built bundle through lv2info (lilv-utils, with
#                                         the LV2 vocabulary from lv2-dev)
#   lv2_metadata.sh validate BUNDLE URI   sord_validate (sordi) against the LV2 schemas and
#                                         vocabularies lv2-dev installs: no error
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib/common.sh"
fail() { e2e_fail "$@"; }

require_vocabulary() {
  [[ -d /usr/lib/lv2/core.lv2 ]] || e2e_skip "the LV2 vocabulary is not installed (Debian package lv2-dev; scripts/test installs it)"
}

check_bundle() {
  local bundle="$1" uri="$2" info
  command -v lv2info >/dev/null || e2e_skip "lv2info is not installed (Debian package lilv-utils; scripts/test installs it)"
  require_vocabulary

  # Only this bundle and the vocabulary: an installed QUORIN must not stand in.
  mkdir "$E2E_TMP/path"
  ln -s "$(cd "$bundle" && pwd)" "$E2E_TMP/path/QUORIN.lv2"
  info="$(LV2_PATH="$E2E_TMP/path:/usr/lib/lv2" lv2info "$uri" 2>&1)" || fail "lv2info cannot read $bundle: $info"

  field() { sed -n "s/^\t$1: *//p" <<<"$info"; }
  [[ "$(field Name)" == "QUORIN" ]] || fail "lv2info gives the name \"$(field Name)\""
  [[ "$(field Class)" == "Delay Plugin" ]] || fail "lv2info gives the class \"$(field Class)\", not \"Delay Plugin\""
  [[ "$(field Author)" == "QUORIN" ]] || fail "lv2info gives the author \"$(field Author)\""
  [[ "$(field 'Author Homepage')" == "https://quorin.dev" ]] || fail "lv2info gives the homepage \"$(field 'Author Homepage')\""
  ! grep -q '^\s*Author Email:' <<<"$info" || fail "lv2info shows an author e-mail: $(field 'Author Email')"
  ! grep -q '^\s*Required Features:' <<<"$info" || fail "the plug-in requires host features: $(grep -A3 'Required Features' <<<"$info")"

  # Preset names follow the "Presets:" heading, one a line, up to the first port.
  local presets
  presets="$(sed -n '/^\tPresets:/,/^\tPort 0:/p' <<<"$info" | sed '1s/^\tPresets: *//;$d' | sed 's/^\s*//;/^$/d' | sort)"
  [[ "$(wc -l <<<"$presets")" == 13 ]] || fail "lv2info lists $(wc -l <<<"$presets") presets, not 13: $presets"
  grep -qx "Reversed Guitar Swell" <<<"$presets" || fail "lv2info does not list \"Reversed Guitar Swell\": $presets"

  # The controls by symbol, in the parameter table's order.
  local symbols
  symbols="$(sed -n 's/^\t\tSymbol: *//p' <<<"$info" | tr '\n' ' ')"
  [[ "$symbols" == "in_1 in_2 out_1 out_2 mix clock speed volume repeats sync bypass window division enabled time ui_scale " ]] \
    || fail "lv2info lists the ports $symbols"
  echo "PASS: lv2info: QUORIN, class Delay Plugin, author QUORIN with https://quorin.dev, no required feature, 13 presets, ports $symbols"
}

check_validate() {
  local bundle="$1"
  command -v sord_validate >/dev/null || e2e_skip "sord_validate is not installed (Debian package sordi; scripts/test installs it)"
  require_vocabulary

  # The schemas and the LV2 vocabularies, not other plug-ins' bundles.
  local vocabulary=()
  mapfile -t vocabulary < <(dpkg-query -L lv2-dev 2>/dev/null | grep '^/usr/lib/lv2/.*\.ttl$' | sort)
  ((${#vocabulary[@]})) || e2e_skip "cannot list lv2-dev's Turtle files"

  local report
  report="$(sord_validate "${vocabulary[@]}" "$bundle"/*.ttl 2>&1)" || true
  grep -q '^Found 0 errors' <<<"$report" || fail "sord_validate: $report"
  echo "PASS: sord_validate: $(tail -1 <<<"$report")"
}

case "${1:-}" in
  bundle) check_bundle "$2" "$3" ;;
  validate) check_validate "$2" ;;
  *) echo "usage: lv2_metadata.sh bundle|validate BUNDLE URI" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# The manual pages say what the programs do: every option QUORIN --help and
# quorin-render --help list is in the OPTIONS of QUORIN(1) and
# quorin-render(1), and every option the pages list is one the program knows,
# so the two never drift apart; and the pages format without a warning.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
: "${QUORIN_BUILD_DIR:?}" "${QUORIN_APP:?}" "${QUORIN_RENDER:?}"
command -v groff >/dev/null || e2e_skip "groff is not installed (package groff-base)"

# The option names on the lines that introduce an option in --help's text:
# the words before the description, such as "-o, --output FILE" or
# "--connect-inputs[=PATTERN]".
help_options() {
  sed -nE 's/^ {1,8}(-[-a-zA-Z].*)$/\1/p' | sed -E 's/  .*//' \
    | tr ',|[]=' '     ' | tr -s ' ' '\n' | grep -E '^--?[a-zA-Z][a-zA-Z0-9-]*$' | sort -u
}

# The option names in the tags of the page's OPTIONS section (the line after .TP).
page_options() {
  awk '/^\.SH /{ inOptions = ($2 == "OPTIONS") } inOptions && tag { print; tag = 0 } inOptions && /^\.TP/{ tag = 1 }' "$1" \
    | sed -E 's/\\-/-/g; s/\\f[BIRP]//g; s/"//g; s/^\.[A-Z]+ //' \
    | tr ',|[]=' '     ' | tr -s ' ' '\n' | grep -E '^--?[a-zA-Z][a-zA-Z0-9-]*$' | sort -u
}

check_page() {   # program page
  local program="$1" page="$2" name
  name="$(basename "$page")"
  [[ -f $page ]] || e2e_fail "no $page"
  DISPLAY= "$program" --help >"$E2E_TMP/help.txt" 2>&1 || e2e_fail "$program --help failed: $(cat "$E2E_TMP/help.txt")"
  help_options <"$E2E_TMP/help.txt" >"$E2E_TMP/help.opts"
  page_options "$page" >"$E2E_TMP/page.opts"
  [[ $(wc -l <"$E2E_TMP/help.opts") -ge 5 ]] || e2e_fail "read too few options from $program --help: $(cat "$E2E_TMP/help.opts")"

  local missing extra
  missing="$(comm -23 "$E2E_TMP/help.opts" "$E2E_TMP/page.opts" | tr '\n' ' ')"
  extra="$(comm -13 "$E2E_TMP/help.opts" "$E2E_TMP/page.opts" | tr '\n' ' ')"
  [[ -z $missing ]] || e2e_fail "$name lacks options that --help lists: $missing(man/$name.in)"
  [[ -z $extra ]] || e2e_fail "$name lists options that --help does not: $extra(man/$name.in)"
  echo "$name: $(wc -l <"$E2E_TMP/page.opts") options, as --help"

  # groff's own checks: -ww warns of every problem it sees.
  local warnings
  warnings="$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$page" 2>&1)"
  [[ -z $warnings ]] || e2e_fail "$name: groff warns: $warnings"
  grep -q "^\.TH .*\"QUORIN [0-9]" "$page" || e2e_fail "$name carries no version"
}

check_page "$QUORIN_APP" "$QUORIN_BUILD_DIR/man/QUORIN.1"
check_page "$QUORIN_RENDER" "$QUORIN_BUILD_DIR/man/quorin-render.1"

# The check sees a drift: an option the help gains and the page lacks.
sed '/^\.B \\-\\-headless$/,+1d' "$QUORIN_BUILD_DIR/man/QUORIN.1" >"$E2E_TMP/QUORIN.1"
if (check_page "$QUORIN_APP" "$E2E_TMP/QUORIN.1") 2>"$E2E_TMP/drift.txt"; then
  e2e_fail "a page without --headless passed the check"
fi
grep -q "lacks options that --help lists: --headless" "$E2E_TMP/drift.txt" || e2e_fail "the drift was not named: $(cat "$E2E_TMP/drift.txt")"

echo "PASS"

#!/usr/bin/env bash
# tavix(1) renders with man -l without a warning, and names every subcommand
# and option that `tavix --help` lists.
#   manpage_test.sh MAN_PAGE TAVIX
set -euo pipefail
# shellcheck source=../../scripts/lib.sh
source "$(dirname "$0")/../../scripts/lib.sh"
page=$1
tavix=$2

warnings=$(mktemp)
remove_at_exit "$warnings"
rendered=$(MANWIDTH=80 MAN_KEEP_FORMATTING='' man --warnings -l "$page" 2>"$warnings" | col -b) ||
  fail "man -l $page failed: $(cat "$warnings")"
[[ ! -s "$warnings" ]] || fail "man -l $page warns: $(cat "$warnings")"
grep -q '^NAME' <<<"$rendered" || fail "no NAME section"

help=$("$tavix" --help)
# The entries of a section of the help: the first word of each line after the
# section's heading, up to the next blank line.
entries() { awk -v head="$1" 'tolower($0) ~ "^" head ":" {on=1; next} on && NF == 0 {on=0} on {print $1}' <<<"$help"; }
mapfile -t subcommands < <(entries subcommands)
((${#subcommands[@]})) || fail "tavix --help lists no subcommands"
for sub in "${subcommands[@]}"; do
  # A command is an entry of the page's COMMANDS section: its name first.
  awk '/^COMMANDS/ {on=1; next} /^[A-Z]/ {on=0} on' <<<"$rendered" | matches -qE "^ +$sub( |$)" ||
    fail "the page has no entry for the subcommand '$sub'"
done
mapfile -t options < <(entries options | tr ',' '\n' | grep -E '^--?[a-z]')
for option in "${options[@]}"; do
  grep -qF -- "$option" <<<"$rendered" || fail "the page does not name the option '$option'"
done
for section in SYNOPSIS DESCRIPTION COMMANDS OPTIONS 'EXIT STATUS' EXAMPLES; do
  grep -q "^$section" <<<"$rendered" || fail "no $section section"
done
echo "manpage: ${#subcommands[@]} subcommands and ${#options[@]} options named"

#!/usr/bin/env bash
# The C demo end to end as a test: runs it against the loopback fake service, then requires a
# verdict line for every input, each line of expected-verdicts.txt among them (runs of blanks
# compared as one), and the service to have received an event of every kind listed there.
#
#   check-demo.sh BIN_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
expected="$here/expected-verdicts.txt"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

status=0
"$here/run-demo.sh" "$1" c >"$out" 2>&1 || status=$?
cat "$out"
if [[ $status -ne 0 ]]; then
  echo "FAILED: the demo exited with $status"
  exit 1
fi

squeeze() { sed -e 's/^ *//' -e 's/  */ /g'; }
printed="$(grep -e ' -> ' "$out" | squeeze)"
verdicts="$(grep -e ' -> ' "$expected" | squeeze)"
if [[ "$(wc -l <<<"$printed")" -ne "$(wc -l <<<"$verdicts")" ]]; then
  echo "FAILED: $(wc -l <<<"$printed") verdict lines printed, $(wc -l <<<"$verdicts") expected"
  exit 1
fi
wrong=0
while IFS= read -r line; do
  [[ "$line" == pending:* ]] && continue
  if ! grep -Fxq -e "$line" <<<"$printed"; then
    echo "FAILED: no verdict line: $line"
    wrong=1
  fi
done <<<"$verdicts"
events="$(sed -n '/^service received/,$p' "$out")"
missing=""
for kind in $(sed -n 's/^events: //p' "$expected"); do
  grep -Eq "^  $kind +[^ x]" <<<"$events" || missing+=" $kind"
done
if [[ -n "$missing" ]]; then
  echo "FAILED: the service received no event of kind:$missing"
  wrong=1
fi
[[ $wrong -eq 0 ]] || exit 1
echo "demo verdicts and events as expected"

#!/usr/bin/env bash
# The C demo end to end as a test: runs it against the loopback fake service, then requires its
# verdict lines to be exactly those of expected-verdicts.txt (runs of blanks compared as one) and
# the service to have received an event of every kind the inputs must produce.
#
#   check-demo.sh BIN_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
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
if ! diff <(grep -e ' -> ' "$out" | squeeze) <(grep -v '^#' "$here/expected-verdicts.txt" | squeeze); then
  echo "FAILED: the verdicts differ from expected-verdicts.txt (< printed, > expected)"
  exit 1
fi
missing=""
for kind in as patches cmdi lfi login redirect; do
  grep -Eq "^  $kind +[^ x]" "$out" || missing+=" $kind"
done
if [[ -n "$missing" ]]; then
  echo "FAILED: the service received no event of kind:$missing"
  exit 1
fi
echo "demo verdicts and events as expected"

#!/usr/bin/env bash
# One run of the main job with one host: starts the loopback fake service serving the sample policy
# set and recording what it receives, runs the host against it, stops the service and lists the
# events it received.
#
#   run-demo.sh BIN_DIR c
#   run-demo.sh BIN_DIR java CLASS_PATH LIBRARY
#
# BIN_DIR holds zanth_fake_service, zanth_demo and zanth_demo_events. Nothing leaves 127.0.0.1;
# the service, the agent's cache and its log live in a temporary directory removed at the end.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bin="$1"
host="$2"

work="$(mktemp -d "${TMPDIR:-/tmp}/zanth-demo.XXXXXX")"
service_pid=""
cleanup() {
  if [[ -n "$service_pid" ]]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The policy endpoint answers the first poll with the sample set at once and later polls after a
# while, as a long-polling service does; the event posts get the fallback 200.
cp "$here/policies.json" "$work/policies.json"
record="$work/service-record.jsonl"
"$bin/zanth_fake_service" --record "$record" \
  --route "GET /agents/ 200 body=@$work/policies.json once" \
  --route "GET /agents/ 200 body=@$work/policies.json delay_ms=5000" --fallback "200" >"$work/service.out" &
service_pid=$!
url=""
for _ in $(seq 100); do
  url="$(sed -n 's/.*"http_url":"\([^"]*\)".*/\1/p' "$work/service.out")"
  [[ -n "$url" ]] && break
  kill -0 "$service_pid" 2>/dev/null || { echo "run-demo: the fake service did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -n "$url" ]] || { echo "run-demo: the fake service printed no address" >&2; exit 1; }
echo "policy and event service (loopback fake service): $url"

status=0
case "$host" in
  c) "$bin/zanth_demo" "$url" "$work" "$record" || status=$? ;;
  java)
    java -Xcheck:jni -cp "$3" io.zanth.demo.DemoHost "$4" "$url" "$work" "$record" || status=$? ;;
  *) echo "run-demo: unknown host $host" >&2; exit 2 ;;
esac

kill "$service_pid"
wait "$service_pid" || true
service_pid=""
"$bin/zanth_demo_events" "$record"
exit "$status"

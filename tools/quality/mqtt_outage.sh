#!/usr/bin/env bash
# The tracker's call events through a real mosquitto that is killed and
# started again during a fast-pace run of the busy site of
# samples/tracker/day.scn: the edge log goes to talvesk through a FIFO in
# PIECES pieces, and between two pieces the broker is killed (SIGKILL and
# SIGTERM in turn) and started again at once, while the tracker is still
# busy with the piece before. After the last piece the broker is killed
# once more and, with END=back (the default), started again while the
# tracker waits for it; END=away leaves it down until the tracker is done.
#
#   tools/quality/mqtt_outage.sh [BUILD_DIR] [HOURS] [PIECES] [OUT_DIR]
#
# HOURS 1 to 24 (3), PIECES 2 to 50 (8). Prints the call events in the
# event file, those the subscriber received, those missing, and what the
# tracker counted as not delivered; leaves everything in OUT_DIR (default
# BUILD_DIR/mqtt_outage). The tracker's count is of events the broker never
# acknowledged: it may exceed the missing by the few on the wire when a
# broker was killed, and a broker killed outright (SIGKILL) loses what it
# had acknowledged and not yet passed on, which no publisher can see, so
# missing may exceed it then.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build}" && pwd)
hours=${2:-3}
pieces=${3:-8}
out=${4:-$build/mqtt_outage}
end=${END:-back}
case "$hours" in [1-9] | 1[0-9] | 2[0-4]) ;; *) echo "mqtt_outage.sh: HOURS 1 to 24, not '$hours'" >&2; exit 2 ;; esac
case "$pieces" in [2-9] | [1-4][0-9] | 50) ;; *) echo "mqtt_outage.sh: PIECES 2 to 50, not '$pieces'" >&2; exit 2 ;; esac
case "$end" in back | away) ;; *) echo "mqtt_outage.sh: END is back or away, not '$end'" >&2; exit 2 ;; esac
for p in mosquitto mosquitto_sub mosquitto_pub python3; do
  command -v "$p" >/dev/null || { echo "mqtt_outage.sh: $p not installed (tools/setup.sh)" >&2; exit 1; }
done
for b in ltrgen talvesk; do [ -x "$build/$b" ] || { echo "mqtt_outage.sh: $build/$b not built" >&2; exit 1; }; done

rm -rf "$out" && mkdir -p "$out" && cd "$out"
"$build/ltrgen" "$here/samples/tracker/day.scn" --edges day.edges --duration $((hours * 3600)) >/dev/null
cp "$here"/samples/tracker/0001Sys.txt "$here"/samples/tracker/0001Grp.txt .
lines=$(wc -l < day.edges)
split -n "l/$pieces" -d -a 2 day.edges piece.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > mosquitto.conf <<EOF
listener $port 127.0.0.1
allow_anonymous true
max_queued_messages 0
max_inflight_messages 0
persistence true
persistence_location $out/
EOF
[ "$(id -u)" = 0 ] && echo "user root" >> mosquitto.conf

broker=
sub=
talvesk=
cleanup() {
  for p in $talvesk $sub $broker; do kill -9 "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
start_broker() {
  mosquitto -c mosquitto.conf 2>>broker.log &
  broker=$!
  for _ in $(seq 500); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    sleep 0.01
  done
  echo "mqtt_outage.sh: the broker did not start" >&2; exit 1
}
kill_broker() {  # SIGNAL
  kill "-$1" "$broker"; wait "$broker" 2>/dev/null || true
}
probes=0
subscriber_back() {  # a probe of its own comes through
  probes=$((probes + 1))
  for _ in $(seq 200); do
    mosquitto_pub -p "$port" -t ltr/probe -m "probe-$probes" -q 1 2>/dev/null || true
    grep -qx "ltr/probe probe-$probes" sub.txt && return 0
    sleep 0.05
  done
  echo "mqtt_outage.sh: the subscriber did not come back" >&2; exit 1
}

start_broker
mosquitto_sub -p "$port" -t 'ltr/#' -v -q 1 -c -i outage-sub > sub.txt 2>sub.err &
sub=$!
subscriber_back
kill_broker TERM  # its session saved, for a broker killed later
start_broker
subscriber_back

mkfifo day.fifo
env -i PATH=/usr/bin:/bin TZ=UTC TRACKCONSOLE=none TRACKPACE=fast TRACKSTARTTIME=1100000000 \
  TRACKCOM1=edges:day.fifo TRACKSCAN=NONE TRACKSCANPORT=COM2 TRACKCOM2=none TRACKEVENTS=events.jsonl \
  TRACKMQTT="mqtt://127.0.0.1:$port/ltr" "$build/talvesk" >talvesk.out 2>talvesk.err &
talvesk=$!
exec 3>day.fifo
signals=(KILL TERM)
restarts=0
for piece in piece.*; do
  cat "$piece" >&3
  [ "$piece" = "$(ls piece.* | tail -1)" ] && break
  kill_broker "${signals[$((restarts % 2))]}"
  restarts=$((restarts + 1))
  start_broker
  subscriber_back
done
exec 3>&-
kill_broker "${signals[$((restarts % 2))]}"
restarts=$((restarts + 1))
[ "$end" = back ] && start_broker
set +e
wait "$talvesk"
code=$?
set -e
talvesk=
[ "$end" = away ] && start_broker
subscriber_back

python3 - "$hours" "$pieces" "$restarts" "$end" "$code" "$lines" <<'EOF'
import json, re, sys
hours, pieces, restarts, end, code, edges = sys.argv[1:]
calls = {}
for line in open("events.jsonl", encoding="utf-8"):
    e = json.loads(line)
    if e["type"].startswith("call_"):
        calls[e["seq"]] = line.strip()
got = {}
prefix = "ltr/0001/calls "
for line in open("sub.txt", encoding="utf-8", errors="replace"):
    if line.startswith(prefix):
        e = json.loads(line[len(prefix):])
        got[e["seq"]] = e
missing = [s for s in calls if s not in got]
strange = [s for s in got if s not in calls]
err = open("talvesk.err", encoding="utf-8").read()
m = re.search(r"TRACKMQTT: (\d+) of (\d+) call events not delivered", err)
counted = int(m.group(1)) if m else 0
print(f"hours={hours} edges={edges} pieces={pieces} restarts={restarts} end={end} exit={code}")
print(f"call_events={len(calls)} received={len(calls) - len(missing)} missing={len(missing)} "
      f"counted_not_delivered={counted} received_not_in_file={len(strange)}")
EOF

#!/usr/bin/env bash
# The network figures: starts rigctld (dummy rig) and a mosquitto broker on
# free loopback ports, runs build/bench/bench_reach against them, and stops
# both. Usage: tools/bench_reach.sh [BUILD_DIR] [benchmark flags...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true
work=$(mktemp -d "${TMPDIR:-/tmp}/ltr-bench-reach-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_port() {
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "nothing listens on $1" >&2
  return 1
}

rig=$(free_port)
rigctld -m 1 -T 127.0.0.1 -t "$rig" & pids+=($!)
mq=$(free_port)
printf 'listener %s 127.0.0.1\nallow_anonymous true\n' "$mq" > "$work/mosquitto.conf"
[ "$(id -u)" -eq 0 ] && echo "user root" >> "$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" 2>"$work/mosquitto.log" & pids+=($!)
wait_port "$rig"
wait_port "$mq"
LTR_RIGCTLD_PORT=$rig LTR_MQTT_PORT=$mq "$build/bench/bench_reach" "$@"

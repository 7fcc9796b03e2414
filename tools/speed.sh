#!/usr/bin/env bash
# Orvane EQ's CPU beside the open-source peer's, measured in one run on one pinned core:
# ns per stereo frame at 48 kHz of orvane::Processor alone (build/dsp/bench/orvane_processor_bench),
# of the built bundle through IAudioProcessor::process (build/tests/host/orvane_bundle_bench) and
# of LSP Parametric Equalizer x16 (the peer harness, /work/shared/peer-bench or $PEER_BENCH).
#
#   tools/speed.sh [--build DIR] [--cpu N] [--seconds S] [--repeats K] [--rounds R] [--blocks 512,64]
#
# A round times every case of the three once, each figure the median of K timed passes of S
# seconds (thread CPU time); the table shows each figure's lowest over R rounds, the one least
# disturbed by other work. The machines we share move absolute figures by up to 30 % between
# runs: compare the ratios of one run.
# The peer needs, for measuring only: apt-get install lsp-plugins-lv2 x42-plugins liblilv-dev
# lv2-dev pkg-config make gcc; without it the peer's columns stay empty.
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$here/build
cpu=$(($(nproc) - 1))
seconds=3
repeats=3
rounds=3
blocks="512 64"
peer=${PEER_BENCH:-/work/shared/peer-bench}
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --repeats) repeats=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --blocks) blocks=$(tr ',' ' ' <<<"$2"); shift 2 ;;
    *) echo "usage: tools/speed.sh [--build DIR] [--cpu N] [--seconds S] [--repeats K] [--rounds R] [--blocks 512,64]" >&2; exit 2 ;;
  esac
done
proc_bench=$build/dsp/bench/orvane_processor_bench
bundle_bench=$build/tests/host/orvane_bundle_bench
for b in "$proc_bench" "$bundle_bench"; do
  [ -x "$b" ] || { echo "missing $b: build first (cmake --build $build)" >&2; exit 1; }
done
block_re=$(tr ' ' '|' <<<"$blocks")
gb_args=(--benchmark_min_time="$seconds" --benchmark_repetitions="$repeats"
         --benchmark_report_aggregates_only=true --benchmark_format=csv)

# "name_median" rows of Google Benchmark's CSV: the last column is ns_per_frame.
medians() { awk -F, '$1 ~ /_median"$/ { n = $1; gsub(/"|_median/, "", n); print n, $NF }'; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: >"$tmp/processor"; : >"$tmp/bundle"; : >"$tmp/peer"
have_peer=0
[ -x "$peer/run.sh" ] && pkg-config --exists lilv-0 2>/dev/null && have_peer=1
for round in $(seq 1 "$rounds"); do
  # Scenes: 0 all bands off, 7 the peer's 16 Bells, 3 16 dynamic Bells on the sidechain.
  taskset -c "$cpu" "$proc_bench" "${gb_args[@]}" \
    --benchmark_filter="processorBench/(0|7|3)/($block_re)/48000\$" 2>/dev/null | medians >>"$tmp/processor"
  taskset -c "$cpu" "$bundle_bench" "${gb_args[@]}" \
    --benchmark_filter="bundleBench/(0|7|3)/($block_re)\$" 2>/dev/null | medians >>"$tmp/bundle"
  if [ "$have_peer" = 1 ]; then
    for id in lsp-off lsp16bells; do
      for b in $blocks; do
        v=$(taskset -c "$cpu" bash "$peer/run.sh" --only "$id" --block "$b" --seconds "$seconds" \
              --repeats "$repeats" 2>/dev/null | grep -o -E '[0-9.]+' | tail -n1) || v=""
        [ -n "$v" ] && echo "$id/$b $v" >>"$tmp/peer"
      done
    done
  fi
done

# The lowest of a figure's rounds.
fig() { awk -v k="$2" '$1 == k && (m == "" || $2 < m) { m = $2 } END { if (m != "") print m }' "$tmp/$1"; }
ratio() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }' || true; }
num() { [ -n "$1" ] && awk -v a="$1" 'BEGIN { printf "%.1f", a }' || true; }
echo "ns per stereo frame, 48 kHz, 32-bit buffers into the bundle; lowest of $rounds rounds of the median of $repeats x $seconds s, thread CPU time, CPU $cpu"
echo "$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
echo "| case | block | processor | bundle | bundle / processor | LSP x16 | bundle / LSP |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for scene in 0 7 3; do
  case $scene in
    0) name="all bands off"; lsp=lsp-off ;;
    7) name="16 static Bells (Q 1, ±6 dB, 30 Hz–15 kHz)"; lsp=lsp16bells ;;
    3) name="16 dynamic Bells on the sidechain"; lsp="" ;;
  esac
  for b in $blocks; do
    p=$(fig processor "processorBench/$scene/$b/48000")
    u=$(fig bundle "bundleBench/$scene/$b")
    l=""
    [ -n "$lsp" ] && l=$(fig peer "$lsp/$b")
    echo "| $name | $b | $(num "$p") | $(num "$u") | $(ratio "$u" "$p") | $(num "$l") | $(ratio "$u" "$l") |"
  done
done

#!/usr/bin/env bash
# Builds the fuzz targets with clang++-14 (libFuzzer, AddressSanitizer with leak checks,
# UndefinedBehaviorSanitizer) and runs each for a bounded time, all at once. Fails on any crash,
# sanitizer report or leak; exits 77 (skipped) when clang++-14 or libFuzzer is missing.
#
#   run.sh [seconds per target, default 60] [work folder, default ./fuzz-work]
#
# The build says what to compile (ctest sets both): ORVANE_FUZZ_SOURCES, the library sources the
# targets link, and ORVANE_FUZZ_TARGETS, the targets (tests/fuzz/<name>.cpp), each a
# space-separated list.
set -u

seconds="${1:-60}"
work="${2:-$PWD/fuzz-work}"
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
cxx="${ORVANE_FUZZ_CXX:-clang++-14}"

if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "skipped: $cxx not found"
  exit 77
fi
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    "$cxx" -x c++ -fsanitize=fuzzer - -o /dev/null >/dev/null 2>&1; then
  echo "skipped: $cxx cannot link libFuzzer (libfuzzer-14-dev missing?)"
  exit 77
fi

mkdir -p "$work"
flags=(-std=c++17 -O1 -g -fno-omit-frame-pointer -fno-fast-math
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I"$source_dir")
if [ -z "${ORVANE_FUZZ_SOURCES:-}" ] || [ -z "${ORVANE_FUZZ_TARGETS:-}" ]; then
  echo "ORVANE_FUZZ_SOURCES and ORVANE_FUZZ_TARGETS not set: run it through ctest (-R orvane_fuzz)"
  exit 2
fi
read -r -a library <<< "$ORVANE_FUZZ_SOURCES"
read -r -a targets <<< "$ORVANE_FUZZ_TARGETS"

# The shared sources once, as objects; each target links them.
objects=()
for src in "${library[@]}"; do
  obj="$work/$(basename "$src" .cpp).o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
    "$cxx" "${flags[@]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}" -c "$src" -o "$obj" || exit 1
  fi
  objects+=("$obj")
done

for t in "${targets[@]}"; do
  "$cxx" "${flags[@]}" "$here/$t.cpp" "${objects[@]}" -o "$work/$t" || exit 1
done

# Small seeds made here, so the runs start from valid inputs.
seeds="$work/seeds"
for t in "${targets[@]}"; do mkdir -p "$seeds/$t"; done
# encode("Default", {}) and a state blob with one value and a VIEW chunk.
printf 'OVPR\1\0\0\0\7\0\0\0DefaultOVEQ\1\0\0\0\14\0\0\0PARM\4\0\0\0\0\0\0\0' \
  > "$seeds/PresetDecodeFuzz/default"
printf 'OVEQ\1\0\0\0L\0\0\0PARM\20\0\0\0\1\0\0\0\5\0\0\0\0\0\0\0\0\0\360?VIEW,\0\0\0\0\5\0\0\320\2\0\0\0\0\0\0\0\0\0\0\14\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0(@\0\0\0\0' \
  > "$seeds/StateReadFuzz/view"
printf '\3 2.5 kHz' > "$seeds/ParseValueFuzz/hz"
printf '\5\342\210\236:1' > "$seeds/ParseValueFuzz/ratio"
printf '\1-6.0 dB' > "$seeds/ParseValueFuzz/db"
printf 'showAllRanges=1\nnotes=0\r\nspeed=3\ntilt=4\nrange=2\npre=0\npeakHold=1\n' \
  > "$seeds/SettingsFilesFuzz/both"

# The settings target writes its files below here.
rm -rf "$work/tmp" && mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"

status=0
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t"
  (cd "$work" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "./$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
       -print_final_stats=1 "corpus/$t" "seeds/$t" > "$t.log" 2>&1) &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "$t: ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t.log" | grep -o '[0-9]*$') runs)"
  else
    echo "$t: FAILED, see $work/$t.log"
    tail -n 40 "$work/$t.log"
    status=1
  fi
done
exit $status

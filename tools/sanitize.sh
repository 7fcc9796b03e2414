#!/usr/bin/env bash
# The suite under sanitizers, each kind in a build folder of its own:
#   address  every test under AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer,
#            in build-asan;
#   thread   the host and X tests (the bundle loaded as a host loads it, the editor in its X
#            window) under ThreadSanitizer, the audio-thread-and-editor test run for longer, in
#            build-tsan.
# Any report fails the run. What a sanitizer cannot run is listed at the end, with the reason.
# Extra arguments go to the configure step; $ORVANE_JOBS caps the parallel jobs (default: every
# core).
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-}"
[ $# -gt 0 ] && shift
case "$kind" in
  address) dir=build-asan; sanitize=address,undefined ;;
  thread) dir=build-tsan; sanitize=thread ;;
  *) echo "usage: tools/sanitize.sh address|thread [configure arguments]" >&2; exit 2 ;;
esac
. tools/packages.sh
install_packages tools/debian-build-packages.txt tools/debian-test-packages.txt
jobs="${ORVANE_JOBS:-$(nproc)}"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=ON -DORVANE_SANITIZE="$sanitize" "$@"

# Every report fails its process (ThreadSanitizer's at exit, so that the X tests still stop
# their X server). The suppressions name Mesa's drivers, never the plug-in.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="suppressions=$PWD/tools/tsan.supp:second_deadlock_stack=1"

if [ "$kind" = address ]; then
  cmake --build "$dir" -j"$jobs"
  select=()
else
  cmake --build "$dir" -j"$jobs" --target orvane_host_suite
  select=(-R '^(host|rt)\.')
  # The audio thread and the editor side by side, long enough for the races to meet.
  export ORVANE_CONCURRENT_SECONDS="${ORVANE_CONCURRENT_SECONDS:-30}"
fi

# As tools/test.sh: no rerun, except one for the tests that drive a real X server. A process
# a sanitizer ends at once leaves its X server behind, holding the test's output open: the
# time limit ends that wait.
status=0
ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300 "${select[@]}" -LE xserver ||
  status=1
ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300 "${select[@]}" -L xserver \
  --repeat until-pass:2 || status=1
echo "Left out under $sanitize:"
ctest --test-dir "$dir" -V "${select[@]}" -L left-out 2>/dev/null | sed -n 's/^[0-9]*: left out under [^:]*: /  /p'
exit $status

#!/usr/bin/env bash
# Builds Canvello and runs every test: the headless ones on the offscreen platform, then those that need
# a real display under Xvfb with openbox (and those that depend on the window manager under fluxbox
# and icewm as well). With CI=true the whole suite runs a second time in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300 -LE display
bash scripts/with-display.sh ctest --test-dir build --output-on-failure --timeout 300 -L '^display$'
for wm in fluxbox icewm; do
  bash scripts/with-display.sh --wm "$wm" ctest --test-dir build --output-on-failure --timeout 300 -L "^display-$wm\$"
done
if [ "${CI:-}" = "true" ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCANVELLO_SANITIZE=ON -DCANVELLO_BENCH=OFF >/dev/null
  cmake --build build-asan -j"$jobs"
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 600 -LE display
  # The case that times the window's answers while big pictures are read measures the optimised
  # program: in this unoptimised, instrumented build the window's own work on a 24-megapixel picture
  # takes longer than its bound, and so long that the window's own clipboard questions can fall
  # while xclip is still sending the picture in pieces (it answers nothing else meanwhile). It runs
  # above, in the build users get.
  timed='ClipboardViewerOnTheDisplay\.ABigPictureCopiedByAnotherProgramNeverHoldsTheWindow'
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    bash scripts/with-display.sh ctest --test-dir build-asan --output-on-failure --timeout 600 -L '^display$' -E "$timed"
  for wm in fluxbox icewm; do
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      bash scripts/with-display.sh --wm "$wm" ctest --test-dir build-asan --output-on-failure --timeout 600 -L "^display-$wm\$" -E "$timed"
  done
fi

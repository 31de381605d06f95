#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest, then builds
# everything again with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer and runs
# every test, engine and workbench (offscreen), in that build. Any sanitizer report, in a test or
# in a program a test starts, fails the command. STRUKTA_SANITIZE_GUI=0 leaves the workbench out
# of the sanitizer build and runs only the engine tests there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
gui=ON
labels=()
case "${STRUKTA_SANITIZE_GUI:-1}" in
  1) ;;
  0)
    gui=OFF
    labels=(-L 'engine|sanitizer')
    ;;
  *)
    echo "test.sh: STRUKTA_SANITIZE_GUI is '$STRUKTA_SANITIZE_GUI'; use 1 (the default) or 0" >&2
    exit 2
    ;;
esac
"$root/scripts/install-deps.sh"

"$root/scripts/build.sh" build
(cd "$root/build" && ctest --output-on-failure --parallel "$(nproc)")
"$root/scripts/build.sh" build-asan -DSTRUKTA_SANITIZE=ON -DSTRUKTA_BUILD_GUI="$gui" \
  -DCMAKE_BUILD_TYPE=Debug
# Reports go to one file per process, so that those of the engine and of batch runs started by
# a test are seen too, whatever the test makes of the process's exit status.
reports="$root/build-asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
status=0
(cd "$root/build-asan" && ctest --output-on-failure --parallel "$(nproc)" "${labels[@]}") || status=$?
if compgen -G "$reports/*" >/dev/null; then
  for report in "$reports"/*; do
    echo "==== $report"
    cat "$report"
  done
  echo "test.sh: the sanitizers reported the faults above" >&2
  exit 1
fi
exit "$status"

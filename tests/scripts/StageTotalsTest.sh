#!/usr/bin/env bash
# The end of scripts/test: its last line totals the tests of every ctest run of its stages
# ("N passed, N failed", and ", N skipped" where any was), after the verdict, also when a stage
# failed; the run's temporary folder, with its runtime folder of mode 0700, goes at its end.
#
#   StageTotalsTest.sh STAGE_SH WORK
set -euo pipefail
stage_sh=$1 work=$2
rm -rf "$work"
mkdir -p "$work/tmp"

# A CTest project with cases that pass, fail and skip.
mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(Totals NONE)
enable_testing()
add_test(NAME passes.one COMMAND true)
add_test(NAME passes.two COMMAND true)
add_test(NAME fails COMMAND false)
add_test(NAME skips COMMAND sh -c "exit 77")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)
CMAKE
cmake -S "$work/project" -B "$work/build" >/dev/null

failures=0
# Runs the stages, one per filter (a ctest -R expression), and compares what the run ends with:
#   check NAME STATUS LAST_LINE FILTER...
check() {
  local name=$1 status=$2 last=$3
  shift 3
  local got=0
  # shellcheck disable=SC2016 # the stages' script, expanded by the bash that runs it
  env -u XDG_RUNTIME_DIR -u KIT_TEST_RESULTS TMPDIR="$work/tmp" PROJECT="$work/build" bash -c '
    set -euo pipefail
    source "$0"
    stage_begin
    stage runtime sh -c "stat -c %a \"\$XDG_RUNTIME_DIR\""
    for filter in "$@"; do
      stage "ctest-$filter" stage_ctest --test-dir "$PROJECT" -R "$filter"
    done
    stage_summary' "$stage_sh" "$@" >"$work/$name.out" 2>&1 || got=$?
  local problems=()
  [ "$got" = "$status" ] || problems+=("exit status $got, not $status")
  [ "$(tail -n 1 "$work/$name.out")" = "$last" ] ||
    problems+=("last line \"$(tail -n 1 "$work/$name.out")\", not \"$last\"")
  grep -qx '700' "$work/$name.out" || problems+=("no runtime folder of mode 0700")
  [ -z "$(ls -A "$work/tmp")" ] || problems+=("left $(ls -A "$work/tmp") in the temporary folder")
  if [ ${#problems[@]} -gt 0 ]; then
    echo "FAILED $name: ${problems[*]}"
    sed 's/^/    /' "$work/$name.out"
    failures=$((failures + 1))
  else
    echo "ok $name: $last"
  fi
}

check every-run-counted 0 "3 passed, 0 failed, 1 skipped" "passes|skips" "passes.one"
check no-skip-no-skipped 0 "2 passed, 0 failed" "passes"
check a-failed-stage-ends-the-run 1 "0 passed, 1 failed" "fails" "passes"
check failures-among-others 1 "2 passed, 1 failed, 1 skipped" "."
check no-ctest-run 0 "0 passed, 0 failed"
[ "$failures" = 0 ]

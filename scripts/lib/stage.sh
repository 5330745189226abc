# shellcheck shell=bash
# Named stages for scripts/test, and the conventions of a stage's own script. Source it from the
# repository root.
#
#   stage_begin             the run's temporary folder, which goes when the run ends: the tests'
#                           results and, unless one is given, the runtime folder (XDG_RUNTIME_DIR)
#   stage NAME COMMAND...   runs COMMAND as the stage NAME and records its result and time
#   stage_summary           prints the table of stages and times, the verdict, and as the last
#                           line the tests of every stage's ctest runs: "N passed, N failed"
#                           (", N skipped" where any was); then exits with the result
#   stage_skipped REASON    in a stage's script: says SKIPPED and why, as its last line
#   stage_ctest ARGS...     in a stage: ctest ARGS..., its results counted in those totals
#
# A stage's command exits with 0 when everything it checks ran and held, with 77 when it could
# not run some check (it says SKIPPED and why as its last line, and never that it passed), and
# with anything else when a check failed. The first failed stage ends the run.

# Jobs at a time: the cores this process may use (taskset and cgroups included), or KIT_JOBS.
# Wine programs are heavier than native ones: their suites run half as many at once.
export KIT_JOBS=${KIT_JOBS:-$(nproc)}
export KIT_WINE_JOBS=${KIT_WINE_JOBS:-$(((KIT_JOBS + 1) / 2))}

# Where a stage's script leaves the reason it skipped a check, for the table.
export KIT_STAGE_NOTE=${KIT_STAGE_NOTE:-}
# The folder in which the stages' ctest runs leave their results (JUnit files) for the totals;
# stage_begin sets it. Without it, stage_ctest is plain ctest.
export KIT_TEST_RESULTS=${KIT_TEST_RESULTS:-}

stage_begin() {
  stage_run_folder=$(mktemp -d "${TMPDIR:-/tmp}/kit-test.XXXXXX")
  trap 'rm -rf "$stage_run_folder"' EXIT
  export KIT_TEST_RESULTS=$stage_run_folder/results
  mkdir "$KIT_TEST_RESULTS"
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR=$stage_run_folder/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
  fi
}

stage_names=()
stage_results=()
stage_times=()
stage_cpu=()

stage_clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

# The processor seconds (user and system) of all programs this shell has waited for, into
# stage_cpu_now. The shell's own `times` must run here, not in a subshell.
stage_cpu_now=0
stage_read_cpu() {
  local file
  file=$(mktemp)
  times >"$file"
  stage_cpu_now=$(awk 'NR == 2 {
    s = 0
    for (i = 1; i <= 2; i++) { split($i, p, "m"); s += p[1] * 60 + p[2] }
    printf "%d\n", s }' "$file")
  rm -f "$file"
}

stage() {
  local name=$1 start=$SECONDS cpu_start status note
  shift
  stage_read_cpu
  cpu_start=$stage_cpu_now
  echo "=== stage $name ==="
  note=$(mktemp)
  set +e
  (
    set -e
    # shellcheck disable=SC2030
    export KIT_STAGE_NOTE=$note
    "$@"
  )
  status=$?
  set -e
  stage_names+=("$name")
  stage_times+=($((SECONDS - start)))
  stage_read_cpu
  stage_cpu+=($((stage_cpu_now - cpu_start)))
  case $status in
    0) stage_results+=("passed") ;;
    77) stage_results+=("SKIPPED: $(cat "$note")") ;;
    *) stage_results+=("FAILED (exit status $status)") ;;
  esac
  rm -f "$note"
  if [ "$status" != 0 ] && [ "$status" != 77 ]; then stage_summary; fi
}

stage_summary() {
  local i total=0 total_cpu=0 failed="" skipped=""
  echo "=== stages (time, and processor time of all its programs) ==="
  for i in "${!stage_names[@]}"; do
    printf '  %-12s %8s %8s  %s\n' "${stage_names[$i]}" "$(stage_clock "${stage_times[$i]}")" \
      "$(stage_clock "${stage_cpu[$i]}")" "${stage_results[$i]}"
    total=$((total + stage_times[i]))
    total_cpu=$((total_cpu + stage_cpu[i]))
    case ${stage_results[$i]} in
      FAILED*) failed=${stage_names[$i]} ;;
      SKIPPED*) skipped+="${skipped:+; }${stage_names[$i]}: ${stage_results[$i]#SKIPPED: }" ;;
    esac
  done
  printf '  %-12s %8s %8s\n' "total" "$(stage_clock "$total")" "$(stage_clock "$total_cpu")"
  local status=0
  if [ -n "$failed" ]; then
    echo "=== FAILED: stage $failed ==="
    status=1
  elif [ -n "$skipped" ]; then
    echo "=== SKIPPED: $skipped ==="
    status=77
  else
    echo "=== every stage passed ==="
  fi
  stage_test_totals
  exit "$status"
}

stage_ctest() {
  if [ -z "$KIT_TEST_RESULTS" ]; then
    ctest "$@"
    return
  fi
  ctest "$@" --output-junit "$(mktemp "$KIT_TEST_RESULTS/ctest.XXXXXX")"
}

# "N passed, N failed[, N skipped]" over the JUnit files of every ctest run of the stages: the
# counts of each file's testsuite header. Disabled tests count as skipped.
stage_test_totals() {
  local results=()
  if [ -n "$KIT_TEST_RESULTS" ]; then
    mapfile -t results < <(find "$KIT_TEST_RESULTS" -type f -name 'ctest.*' | sort)
  fi
  awk '
    FNR == 1 { header = 1 }
    header && /^[[:space:]]*>/ { header = 0 }
    header && match($0, /(tests|failures|disabled|skipped)="[0-9]+"/) {
      split(substr($0, RSTART, RLENGTH), pair, "=")
      gsub(/"/, "", pair[2])
      count[pair[1]] += pair[2]
    }
    END {
      failed = count["failures"] + 0
      skipped = count["skipped"] + count["disabled"]
      line = (count["tests"] - failed - skipped) " passed, " failed " failed"
      if (skipped > 0) line = line ", " skipped " skipped"
      print line
    }' "${results[@]}" /dev/null
}

# shellcheck disable=SC2031
stage_skipped() {
  if [ -n "$KIT_STAGE_NOTE" ]; then echo "$*" >"$KIT_STAGE_NOTE"; fi
  echo "=== SKIPPED: $* ==="
}

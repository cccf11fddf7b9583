#!/usr/bin/env bash
# Every libFuzzer target (preset fuzz) for a bounded time, starting from its seed corpus in
# fuzz/corpus/<target>. TOLVEX_FUZZ_SECONDS sets the time per target (default 20). Inputs the run
# finds go to build/fuzz/corpus/<target>, never into the committed seeds; an input that breaks a
# target is kept as build/fuzz/findings/<target>-crash-<hash>, with the report in the log.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${TOLVEX_FUZZ_SECONDS:-20}
cmake --preset fuzz
cmake --build --preset fuzz
# This build has no ctest tests: the layer check of the fuzz targets runs here.
python3 tools/check_layers.py build/fuzz/tolvex_link_graph.json

export UBSAN_OPTIONS=print_stacktrace=1
mkdir -p build/fuzz/findings build/fuzz/logs
# The targets are independent: they run side by side, and their results are read in order.
targets=()
pids=()
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  work=build/fuzz/corpus/$target
  mkdir -p "$work"
  # Any one input may cost a target 10 s and 2 GB under the sanitizers at most (a capture file's
  # own limits keep the program itself under 100 MB); more is a finding.
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1
           -artifact_prefix="build/fuzz/findings/$target-")
  [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
  "build/fuzz/fuzz/fuzz_$target" "${options[@]}" "$work" "$seeds" >"build/fuzz/logs/$target.log" 2>&1 &
  targets+=("$target")
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log=build/fuzz/logs/$target.log
  if wait "${pids[$i]}"; then
    summary=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)
    echo "fuzz_$target: ok, ${summary#*DONE   }"
  else
    echo "fuzz_$target: FAILED (log: $log)"
    grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|INITED|RELOAD)' "$log" | tail -60
    status=1
  fi
done
exit $status

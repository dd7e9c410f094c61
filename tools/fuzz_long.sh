#!/usr/bin/env bash
# The long fuzz runs: each target until it has run EXECS inputs (default 10 million) or
# SECONDS_PER_TARGET (default 10 minutes), two at a time, one core each (CORES, default "6 7";
# NICENESS lowers their priority). Prints fuzz_<target>_execs N and fuzz_<target>_crashes N per target;
# crashing inputs are kept in OUT (default build/fuzz/long). Build the fuzz preset first
# (FUZZ_PRESET=fuzz tools/fuzz.sh does); BIN names another folder of built targets. TIMEOUT (default 10 s) is how
# long one input may take: raise it on a machine busy with other work, where a niced run can
# wait that long for a core. usage: tools/fuzz_long.sh [TARGET...]
set -uo pipefail
cd "$(dirname "$0")/.."
execs="${EXECS:-10000000}"
seconds="${SECONDS_PER_TARGET:-600}"
read -r -a cores <<< "${CORES:-6 7}"
out="${OUT:-build/fuzz/long}"
bin="${BIN:-build/fuzz/fuzz}"
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    for corpus in fuzz/*/corpus; do targets+=("$(basename "$(dirname "$corpus")")"); done
fi
mkdir -p "$out"

run_one() {  # target core
    local name="$1" core="$2" dir="$out/$1"
    mkdir -p "$dir/corpus" "$dir/found"
    taskset -c "$core" nice -n "${NICENESS:-0}" "$bin/fuzz_$name" -runs="$execs" -max_total_time="$seconds" \
        -timeout="${TIMEOUT:-10}" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/found/" \
        "$dir/corpus" "fuzz/$name/corpus" > "$dir/log" 2>&1
    local done_runs crashes
    done_runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' | tail -1)"
    [ -n "$done_runs" ] || done_runs="$(grep -o '#[0-9]*' "$dir/log" | tail -1 | tr -d '#')"
    # A slow input is reported, not counted: on a busy machine it only waited for a core.
    crashes="$(find "$dir/found" -type f ! -name 'slow-unit-*' | wc -l)"
    echo "fuzz_${name}_execs ${done_runs:-0}" > "$dir/result"
    echo "fuzz_${name}_crashes ${crashes}" >> "$dir/result"
}

i=0
for name in "${targets[@]}"; do
    run_one "$name" "${cores[$((i % ${#cores[@]}))]}" &
    i=$((i + 1))
    if [ $((i % ${#cores[@]})) -eq 0 ]; then wait; fi
done
wait
for name in "${targets[@]}"; do cat "$out/$name/result"; done

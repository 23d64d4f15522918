#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for FUZZ_SECONDS
# (default 20) on a scratch copy of its seed corpus, so the seeds in the repository stay
# as they are. Fails when a target finds a crash, a failed property or a hang.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${root}/build-fuzz"
seconds="${FUZZ_SECONDS:-20}"
targets=(fuzz_telnet fuzz_keys fuzz_send_text fuzz_show_file fuzz_call fuzz_options)

cmake -S "${root}" -B "${build}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNHOLM_FUZZ=ON -DTARNHOLM_TESTS=OFF -DTARNHOLM_BENCH=OFF
# Only the fuzz targets: the rest of the tree is not built in this directory.
cmake --build "${build}" --parallel --target "${targets[@]}"

scratch="$(mktemp -d)"
trap 'rm -rf "${scratch}"' EXIT
failed=()
for target in "${targets[@]}"; do
    name="${target#fuzz_}"
    corpus="${scratch}/${name}/corpus"
    artifacts="${scratch}/${name}/artifacts"
    mkdir -p "${corpus}" "${artifacts}"
    cp -r "${root}/fuzz/corpus/${name}/." "${corpus}/"
    echo "== ${target}: ${seconds} s"
    if ! "${build}/fuzz/${target}" -max_total_time="${seconds}" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="${artifacts}/" "${corpus}" \
        >"${scratch}/${name}/log" 2>&1; then
        failed+=("${target}")
        tail -n 60 "${scratch}/${name}/log"
        for artifact in "${artifacts}"/*; do
            [ -e "${artifact}" ] || continue
            echo "-- ${artifact##*/}:"
            od -A x -t x1z -v "${artifact}" | head -n 40
        done
    else
        grep -E '^(Done|stat::number_of_executed_units)' "${scratch}/${name}/log" || true
    fi
done

if [ "${#failed[@]}" -ne 0 ]; then
    echo "fuzz: failed: ${failed[*]}"
    exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${seconds} s each without a finding"

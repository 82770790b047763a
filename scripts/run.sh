#!/usr/bin/env bash
# Builds the stand-alone app and launches it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

bash scripts/setup.sh
cmake -S . -B build -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j "$(nproc)" --target PelkaDravish_Standalone PelkaDravish_VST3 PelkaDravish_LV2
exec build/PelkaDravish_artefacts/Release/Standalone/PelkaDravish "$@"

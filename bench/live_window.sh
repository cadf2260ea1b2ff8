#!/usr/bin/env bash
# Runs the live-window benchmark on a real X display under Xvfb.
# Usage: bench/live_window.sh <build dir> [seconds]
set -euo pipefail
build=${1:?usage: live_window.sh <build dir> [seconds]}
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-noreset -screen 0 1400x900x24" "$build/live_window_bench" "${2:-60}"

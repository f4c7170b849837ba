python3 "$(dirname "$0")/bench_e2e.py" "$@"

#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh) and runs the small example of the README.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
printf '\n==> running examples/simplify_and_query.py\n'
exec "$root/.venv/bin/python" "$root/examples/simplify_and_query.py"

#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh), checks the format of the sources (scripts/check_format.sh)
# and runs the test suite against the installed package.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
cd "$root"
"$root/scripts/check_format.sh"
printf '\n==> running the tests\n'
exec "$root/.venv/bin/pytest" "$@"

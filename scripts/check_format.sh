#!/usr/bin/env bash
# Fails when a C++ file differs from .clang-format, a Python file from ruff's format, or ruff's
# lint finds an error. Uses the pinned tools of .venv (scripts/setup.sh installs them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bin="$root/.venv/bin"
printf '\n==> checking the format (clang-format %s, ruff %s)\n' \
  "$("$bin/clang-format" --version | sed -n 's/.*version \([0-9.]*\).*/\1/p')" \
  "$("$bin/ruff" --version | awk '{print $2}')"
git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.hpp' \
  | xargs -0 -r "$bin/clang-format" --dry-run --Werror
"$bin/ruff" check --no-cache .
"$bin/ruff" format --no-cache --check .

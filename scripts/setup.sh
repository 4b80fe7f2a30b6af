#!/usr/bin/env bash
# Sets up everything quelmo needs on a Debian 12 or 13 machine, from nothing, and builds it:
#   1. the Debian packages (compiler, GMP, MPFR, Boost headers);
#   2. CGAL headers, 6.1 or newer: the system's when recent enough, else extracted from the
#      libcgal-dev package of Debian's testing suite into .deps/cgal;
#   3. a CPython 3.13 virtual environment in .venv with the pinned Python packages;
#   4. the package itself, installed into .venv.
# Every step is skipped when its result is already there, so running it again is cheap.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
deps="$root/.deps"
venv="$root/.venv"

step() { printf '\n==> %s\n' "$*"; }
fail() { printf '\nsetup failed: %s\n' "$*" >&2; exit 1; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    fail "need root (or sudo) to run: $*"; fi
}

# --- 1. Debian packages ---------------------------------------------------------------------
debian_packages=(g++ make libgmp-dev libmpfr-dev libboost-dev binutils dpkg-dev ca-certificates)
missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  step "installing Debian packages: ${missing[*]}"
  as_root apt-get update -q || fail "apt-get update"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" \
    || fail "apt-get install ${missing[*]}"
else
  step "Debian packages already installed"
fi

# --- 2. CGAL ------------------------------------------------------------------------------------
cgal_version_of() {  # prints the CGAL version in an include folder, e.g. 6.2.1
  local h="$1/CGAL/version.h"
  [ -f "$h" ] && sed -n 's/^#define CGAL_VERSION \([0-9.]*\).*/\1/p' "$h" | head -n1
}
new_enough() {  # is version $1 at least 6.1?
  [ -n "$1" ] && [ "$(printf '%s\n6.1\n' "$1" | sort -V | head -n1)" = "6.1" ]
}

multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)"
system_cgal="$(cgal_version_of /usr/include || true)"
private_cgal="$(cgal_version_of "$deps/cgal/usr/include" || true)"
if new_enough "$system_cgal"; then
  step "using the system's CGAL $system_cgal"
  rm -f "$deps/cgal-dir"
elif new_enough "$private_cgal"; then
  step "using CGAL $private_cgal from .deps/cgal"
else
  step "CGAL ${system_cgal:-(none)} on the system is older than 6.1: fetching libcgal-dev from Debian testing"
  # The mirror and keyring of the machine's own Debian sources, pointed at the testing suite.
  uri="" keyring=""
  if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
    block="$(awk 'BEGIN{RS=""} /Suites:[^\n]*(bookworm|trixie|forky|testing|sid)( |\n|$)/ && !/security/ {print; exit}' \
      /etc/apt/sources.list.d/*.sources)"
    uri="$(printf '%s\n' "$block" | sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' | head -n1)"
    keyring="$(printf '%s\n' "$block" | sed -n 's/^Signed-By:[[:space:]]*\([^[:space:]]*\).*/\1/p' | head -n1)"
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    line="$(grep -E '^deb[[:space:]]' /etc/apt/sources.list | grep -v security | head -n1 || true)"
    keyring="$(printf '%s' "$line" | sed -n 's/.*signed-by=\([^] ]*\).*/\1/p')"
    uri="$(printf '%s' "$line" | sed -E 's/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+).*/\2/')"
  fi
  [ -n "$uri" ] || fail "could not find the Debian mirror in /etc/apt"
  [ -n "$keyring" ] || keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  apt_dir="$deps/apt"
  rm -rf "$apt_dir" && mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
  echo "deb [signed-by=$keyring] $uri testing main" >"$apt_dir/sources.list"
  apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::Archives=$apt_dir/archives"
            -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts=/dev/null
            -o APT::Sandbox::User=root)
  apt-get "${apt_opts[@]}" update -q || fail "apt-get update of the private testing source list"
  (cd "$apt_dir" && apt-get "${apt_opts[@]}" download libcgal-dev) || fail "apt-get download libcgal-dev"
  rm -rf "$deps/cgal"
  dpkg -x "$apt_dir"/libcgal-dev_*.deb "$deps/cgal" || fail "dpkg -x libcgal-dev"
  private_cgal="$(cgal_version_of "$deps/cgal/usr/include" || true)"
  new_enough "$private_cgal" || fail "Debian testing gave CGAL ${private_cgal:-(unknown)}, need 6.1 or newer"
  step "extracted CGAL $private_cgal into .deps/cgal"
fi

# --- 3. Python 3.13 and the virtual environment --------------------------------------------
find_python313() {
  local v
  if command -v pyenv >/dev/null; then
    v="$(pyenv versions --bare 2>/dev/null | grep -E '^3\.13\.[0-9]+$' | sort -V | tail -n1 || true)"
    if [ -n "$v" ] && [ -x "$(pyenv prefix "$v")/bin/python3.13" ]; then
      echo "$(pyenv prefix "$v")/bin/python3.13"; return; fi
  fi
  for c in /root/.pyenv/versions/3.13.*/bin/python3.13 /usr/bin/python3.13 /usr/local/bin/python3.13; do
    [ -x "$c" ] && { echo "$c"; return; }
  done
  return 1
}
if [ ! -x "$venv/bin/python" ] || ! "$venv/bin/python" -c 'import sys; assert sys.version_info[:2] == (3, 13)' 2>/dev/null; then
  py="$(find_python313)" || {
    step "no CPython 3.13 found: installing Debian's python3.13"
    { as_root apt-get update -q \
        && as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q python3.13 python3.13-dev python3.13-venv; } \
      || fail "no CPython 3.13: Debian 12 has no python3.13 package (Debian 13 has). Install CPython 3.13 with pyenv (pyenv install 3.13) or into /usr/local (so that /usr/local/bin/python3.13 exists), then run this again"
    py=/usr/bin/python3.13
  }
  if [ "$py" = /usr/bin/python3.13 ]; then  # Debian's interpreter keeps venv and headers apart
    for p in python3.13-venv python3.13-dev; do
      dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
        || as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$p" || fail "apt-get install $p"
    done
  fi
  step "creating .venv with $py"
  rm -rf "$venv"
  "$py" -m venv "$venv" || fail "python3.13 -m venv"
fi
step "installing the pinned Python packages into .venv"
"$venv/bin/python" -m pip install -q --disable-pip-version-check -r requirements-dev.txt \
  || fail "pip install -r requirements-dev.txt"

# --- 4. the package -------------------------------------------------------------------------------
step "building and installing quelmo into .venv"
"$venv/bin/python" -m pip install --disable-pip-version-check --no-build-isolation --no-deps -q . \
  || fail "pip install . (the build log is above)"
"$venv/bin/python" - <<'PY' || fail "the installed module does not import"
import quelmo.tavrel_core as t
print("installed:", t.__file__)
PY

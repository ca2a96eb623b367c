#!/usr/bin/env bash
# Installs the Debian packages that are missing: "run" those that building
# and running the two programs need, "test" (the default) those and what
# the tests, benchmarks and fuzzers need besides.
set -euo pipefail
set_name=${1:-test}
run_packages=(
  cmake g++ make pkg-config
  libsdl2-dev libpng-dev
)
test_packages=(
  libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-apps imagemagick ghostscript
  groff desktop-file-utils librsvg2-bin libxml2-utils
  clang libclang-rt-14-dev clang-format
  x11-utils dbus pulseaudio-utils
)
# The sound-server scenarios run a private PulseAudio and a private
# PipeWire. On a desktop that runs one of them, its rival is not brought
# in beside it (both would claim the user's sound socket): that scenario
# then skips, saying why.
installed_pkg() { dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q "install ok installed"; }
if ! installed_pkg pipewire-pulse; then test_packages+=(pulseaudio); fi
if ! installed_pkg pulseaudio; then test_packages+=(pipewire pipewire-pulse wireplumber); fi
case "$set_name" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: tools/deps.sh [run|test]" >&2; exit 2 ;;
esac
# One query for all of them: dpkg-query once per package is slow on a loaded machine.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  grep -q "^$p install ok installed$" <<<"$installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "tools/deps.sh: these packages are missing, and installing them needs root (there is no sudo here)." >&2
    echo "As root, run:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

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
)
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
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

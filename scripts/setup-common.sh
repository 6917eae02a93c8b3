#!/usr/bin/env bash
# Shared set-up for scripts/run and scripts/test: installs the Debian packages
# the build needs (only those missing) and configures/builds with CMake.
set -euo pipefail

QUORIN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QUORIN_BUILD="${QUORIN_BUILD:-$QUORIN_ROOT/build}"

QUORIN_PACKAGES=(
  cmake g++ make pkg-config ccache
  juce-modules-source
  libasound2-dev libjack-jackd2-dev
  lv2-dev             # the LV2 plug-in's headers, and the vocabulary its checks read
  libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxcursor-dev libxinerama-dev libxrandr-dev libxss-dev
  libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
  fonts-dejavu-core   # the scales and titles of quorin-render's plots
)

# The sanitizer builds and the fuzzers: clang-14 with its sanitizer and
# libFuzzer runtimes.
QUORIN_SANITIZER_PACKAGES=(clang-14 libclang-rt-14-dev)
QUORIN_SANITIZE_BUILD="${QUORIN_SANITIZE_BUILD:-$QUORIN_ROOT/build-sanitize}"
QUORIN_TSAN_BUILD="${QUORIN_TSAN_BUILD:-$QUORIN_ROOT/build-tsan}"

quorin_install() {
  local missing=()
  for p in "${QUORIN_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

quorin_build() {
  local launcher=()
  [[ -v QUORIN_BUILD_TARGETS ]] || QUORIN_BUILD_TARGETS=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$QUORIN_ROOT"
  cmake -S "$QUORIN_ROOT" -B "$QUORIN_BUILD" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
  cmake --build "$QUORIN_BUILD" --parallel "$(nproc)" "${QUORIN_BUILD_TARGETS[@]}"
}

# quorin_sanitizer_build <folder> <address|thread> <target>...
# A clang-14 build with that sanitizer, of the given targets only.
quorin_sanitizer_build() {
  local QUORIN_BUILD="$1" kind="$2"
  shift 2
  local QUORIN_BUILD_TARGETS=(--target "$@")
  quorin_build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DQUORIN_SANITIZE="$kind" -DQUORIN_BUILD_TESTS=ON -DQUORIN_BUILD_BENCH=OFF
}

# The libFuzzer targets: one per folder of fuzz/corpus/.
quorin_fuzz_targets() {
  local dir
  for dir in "$QUORIN_ROOT"/fuzz/corpus/*/; do
    basename "$dir"
  done
}

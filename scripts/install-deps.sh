#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Orvex needs.
# Only missing packages are installed; run as root or with sudo available.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libhdf5-dev hdf5-tools
  libgtest-dev libgmock-dev libbenchmark-dev
  libfast-float-dev libcli11-dev nlohmann-json3-dev
  clang-14 libclang-rt-14-dev
  paraview paraview-dev python3-paraview
  qtbase5-dev libqt5opengl5-dev libqt5svg5-dev qttools5-dev qttools5-dev-tools qtxmlpatterns5-dev-tools
  libutfcpp-dev libogg-dev libtheora-dev libavformat-dev libavcodec-dev libavutil-dev
  libswscale-dev libgl2ps-dev libnetcdf-dev libgdal-dev libopenmpi-dev openmpi-bin libglew-dev
  libdouble-conversion-dev libfreetype-dev
  xvfb xauth xdotool imagemagick iproute2
  python3-numpy python3-h5py python3-pytest python3-pandas python3-dev python3-pil python3-scipy
  libpng-dev pybind11-dev locales libfontconfig-dev fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${#missing[@]} missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

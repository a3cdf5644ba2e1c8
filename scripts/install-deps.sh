#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail

packages=(build-essential cmake pkg-config libgtest-dev libbenchmark-dev libcli11-dev libstb-dev
          libgif-dev libcgif-dev libpng-dev zlib1g-dev libisal-dev libjpeg-dev man-db groff-base
          libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
          libjxl-devtools libjxl-testdata "$@")
# libjxl-devtools for ssimulacra_main and butteraugli_main in the quality
# tests, libjxl-testdata for the large photograph they reduce.

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
        || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

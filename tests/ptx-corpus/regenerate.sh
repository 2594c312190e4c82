#!/usr/bin/env bash
# Rebuilds every .ptx of the corpus from its .cu source with nvcc.
#   regenerate.sh [output-dir]    (default: beside the sources)
# nvcc is taken from $NVCC, then PATH, then /usr/local/cuda/bin. Exits with 3 when there is none.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here}
nvcc=${NVCC:-}
if [ -z "$nvcc" ]; then
  nvcc=$(command -v nvcc || true)
fi
if [ -z "$nvcc" ] && [ -x /usr/local/cuda/bin/nvcc ]; then
  nvcc=/usr/local/cuda/bin/nvcc
fi
if [ -z "$nvcc" ] || [ ! -x "$nvcc" ]; then
  echo "nvcc not found (set NVCC)" >&2
  exit 3
fi
mkdir -p "$out"
cd "$here"
for src in *.cu; do
  "$nvcc" -ptx -arch=sm_75 -O3 -o "$out/${src%.cu}.ptx" "$src"
done

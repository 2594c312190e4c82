#!/usr/bin/env bash
# Regenerates the kernel images and the registry in kernels/ptx from the CUDA C templates.
#   kernels/regenerate.sh           rewrite kernels/ptx
#   kernels/regenerate.sh --check   regenerate into a temporary folder and compare with kernels/ptx
# Needs a C++20 compiler ($CXX, default c++) and nvcc ($NVCC, default nvcc on PATH or
# /usr/local/cuda/bin/nvcc). In --check mode a missing nvcc exits with 77 (skipped).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=write
[ "${1:-}" = "--check" ] && mode=check

nvcc=${NVCC:-}
if [ -z "$nvcc" ]; then
  nvcc=$(command -v nvcc || true)
  [ -n "$nvcc" ] || nvcc=/usr/local/cuda/bin/nvcc
fi
if [ ! -x "$nvcc" ]; then
  echo "nvcc not found (set NVCC); the committed kernel images cannot be regenerated here"
  [ "$mode" = check ] && exit 77
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"${CXX:-c++}" -std=c++20 -O1 -Wall -Wextra -o "$work/generate_kernels" \
  "$here/generator/generate_kernels.cpp"
"$work/generate_kernels" "$work/out"
mkdir -p "$work/out/ptx"
cp "$work/out/registry" "$work/out/ptx/registry"

# One nvcc per image, in parallel.
export nvcc here work
ls "$work/out/cu" | sed 's/\.cu$//' | xargs -P "$(nproc)" -I{} sh -c \
  '"$nvcc" -ptx -arch=sm_75 -O3 -I "$here/src" "$work/out/cu/{}.cu" -o "$work/out/ptx/{}.ptx"'

if [ "$mode" = check ]; then
  if diff -r -q "$here/ptx" "$work/out/ptx"; then
    echo "kernels/ptx matches the sources ($(ls "$work/out/ptx" | wc -l) files)"
    exit 0
  fi
  echo "kernels/ptx differs from what the sources give; run kernels/regenerate.sh"
  exit 1
fi

rm -f "$here"/ptx/*.ptx "$here/ptx/registry"
cp "$work"/out/ptx/* "$here/ptx/"
echo "wrote $(ls "$here/ptx" | wc -l) files to kernels/ptx"

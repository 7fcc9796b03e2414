#!/usr/bin/env bash
# Formats the project's C++ sources with clang-format (Debian: clang-format-14) and the style in
# .clang-format; with --check, changes nothing and fails listing the files that are not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "clang-format not found: install clang-format-14" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "${1:-}" = "--check" ]; then
  bad=()
  for f in "${files[@]}"; do
    "$format" --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
  done
  if [ "${#bad[@]}" -gt 0 ]; then
    printf 'not formatted (tools/format.sh formats them):\n' >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
  fi
  echo "all ${#files[@]} sources formatted"
else
  "$format" -i "${files[@]}"
fi

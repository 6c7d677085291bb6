#!/usr/bin/env bash
# Checks that every C and C++ file of the repository is formatted as
# .clang-format says, with clang-format 14 (Debian 12's): prints each place
# that differs and fails. scripts/test.sh runs it first.
#
#   bash scripts/check-format.sh         check
#   bash scripts/check-format.sh --fix   format the files in place
set -euo pipefail
cd "$(dirname "$0")/.."

format=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q 'version 14\.'; then
    format="$candidate"
    break
  fi
done
if [[ -z "$format" ]]; then
  echo "check-format: clang-format 14 not found; install Debian's clang-format (scripts/install-deps.sh)" >&2
  exit 1
fi

# The repository's own files: those git tracks, or in a tree without git
# everything outside the build folders and the fetched sources.
list_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp'
  else
    find . \( -path './build*' -o -path './.deps' -o -path './.git' \) -prune -o \
      -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0
  fi
}

if [[ "${1:-}" == --fix ]]; then
  list_files | xargs -0 -r -n 50 -P "$(nproc)" "$format" -i
  exit 0
fi
if ! list_files | xargs -0 -r -n 50 -P "$(nproc)" "$format" --dry-run -Werror; then
  echo "check-format: the files above differ from .clang-format; run: bash scripts/check-format.sh --fix" >&2
  exit 1
fi

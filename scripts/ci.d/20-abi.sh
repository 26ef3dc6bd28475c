#!/usr/bin/env bash
# ABI check: the libraries' exported interface against the baseline in abi/;
# fails on an incompatible change. See scripts/update-abi.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../lib.sh
source scripts/lib.sh
scripts/update-abi --check

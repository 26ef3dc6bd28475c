#!/usr/bin/env bash
# The test suite and the torture harness run by an unprivileged user: CI runs
# as root, where the kernel lets through what a user is refused, and the
# tests that need root skip. As root, this stage makes the user
# $TEST_USER (default tavixtest; made once, with no home and no login),
# copies the tree (without build/) to a directory that user owns, and runs
# there, as that user, scripts/test and then scripts/torture for
# TORTURE_RUNS runs (default 3000). Nothing is fetched and nothing asks for
# sudo: install-deps finds everything installed already. Quiet when it
# works: the summaries of both, and what failed in full. Not root: it says
# so and passes, since a user's own `scripts/test` is that run already.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../lib.sh
source scripts/lib.sh
if [[ $(id -u) -ne 0 ]]; then
  echo "as-user: skipped, not root (the suite and the harness already run as this user)"
  exit 0
fi
user="${TEST_USER:-tavixtest}"
if ! id -u "$user" >/dev/null 2>&1; then
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
fi
uid=$(id -u "$user")
gid=$(id -g "$user")
dest=$(mktemp -d "${TMPDIR:-/tmp}/tavix-as-user.XXXXXX")
remove_at_exit "$dest"
tar --exclude=./build -cf - . | tar -xf - -C "$dest"
chown -R "$uid:$gid" "$dest"
# The user's environment: nothing of root's but what the stage is told.
as_user() {
  setpriv --reuid="$uid" --regid="$gid" --init-groups -- env -i HOME="$dest" PATH=/usr/bin:/bin \
    LANG=C.UTF-8 ${CI:+CI="$CI"} ${TORTURE_SEED:+TORTURE_SEED="$TORTURE_SEED"} "$@"
}
echo "as-user: the suite as $user (uid $uid) in $dest"
as_user bash -c 'cd "$1" && scripts/test build/user' bash "$dest"
echo "as-user: the torture harness as $user"
as_user bash -c 'cd "$1" && scripts/only-deps ci scripts/torture --runs "$2" --jobs "$3" --quiet \
  ${TORTURE_SEED:+--seed "$TORTURE_SEED"}' bash "$dest" "${TORTURE_RUNS:-3000}" "${TORTURE_JOBS:-2}"

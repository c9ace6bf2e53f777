# shellcheck shell=bash
# Installs the Debian packages of scripts/packages.txt that are missing.
# Sourced by scripts/run-cardsetup.sh, scripts/test.sh and .ci/run:
#
#   kx_install NAME WHY GROUP...
#
# NAME starts each line it prints, WHY says what the packages are for
# ("building cardsetup"). It
# returns 0 when nothing is missing any more, else 1 after one line on
# standard error naming what is missing. With KX_NO_INSTALL=1 it installs
# nothing: it names what is missing and returns 1. As root it runs apt-get
# itself, otherwise through sudo, after one line saying what it is about to
# install and why (sudo may then ask for the user's password).

kx_install_list=$(dirname "${BASH_SOURCE[0]}")/../packages.txt

kx_install() {
  local name=$1 why=$2
  shift 2
  local group package command missing=() commands=() have_dpkg=
  command -v dpkg-query >/dev/null && have_dpkg=1
  while read -r group package command _; do
    case $group in '' | '#'*) continue ;; esac
    printf '%s\n' "$@" | grep -qxF "$group" || continue
    # A program from elsewhere on PATH is kept (a Node with its own npm).
    [ "$command" != - ] && command -v "$command" >/dev/null && continue
    if [ -n "$have_dpkg" ]; then
      dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' && continue
    elif [ "$command" = - ]; then
      continue # a library: where there is no dpkg, the build says whether it is there
    fi
    missing+=("$package")
    [ "$command" != - ] && commands+=("$command")
  done <"$kx_install_list"
  [ ${#missing[@]} -eq 0 ] && return 0

  local list="${missing[*]}" as_root=() tool=apt-get
  if [ "${KX_NO_INSTALL:-}" = 1 ]; then
    echo "$name: KX_NO_INSTALL=1: not installing the Debian packages for $why; missing: $list" >&2
    return 1
  fi
  if [ -z "$have_dpkg" ] || ! command -v apt-get >/dev/null; then
    echo "$name: no apt-get here to install the packages for $why; missing commands: ${commands[*]:-none} (Debian packages: $list)" >&2
    return 1
  fi
  if [ "$(id -u)" != 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "$name: not root and no sudo to install the Debian packages for $why; as root: apt-get install $list" >&2
      return 1
    fi
    as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
    tool="sudo apt-get"
    echo "$name: installing ${#missing[@]} Debian packages for $why, through sudo (reasons in scripts/packages.txt): $list"
  else
    as_root=(env DEBIAN_FRONTEND=noninteractive)
    echo "$name: installing ${#missing[@]} Debian packages for $why (reasons in scripts/packages.txt): $list"
  fi
  if ! "${as_root[@]}" apt-get update -q || ! "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    echo "$name: $tool could not install the Debian packages for $why (its messages are above); missing: $list" >&2
    return 1
  fi
}

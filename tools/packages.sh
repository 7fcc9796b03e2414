# Sourced by the tools: installs the Debian packages of the given lists that are missing
# (with sudo unless root), so a second run does not touch apt.
packages_from() { grep -hv '^#' "$@"; }
install_packages() {
  local missing=()
  local p
  for p in $(packages_from "$@"); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
  as_root apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# Sourced by run.sh and test.sh: installs the Debian packages that are
# missing, or, when not root, prints the apt-get line to run and stops.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

BUILD_PACKAGES=(g++ cmake ninja-build rapidjson-dev libcurl4-openssl-dev libssl-dev ca-certificates)
TEST_PACKAGES=(libgtest-dev libgmock-dev openssl clang libclang-rt-14-dev gpsd gpsd-clients direwolf
               iproute2)
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 wine wine64 locales)
APRSC_PACKAGES=(gcc make libevent-dev libcap-dev zlib1g-dev libssl-dev)
PACKAGE_PACKAGES=(dpkg-dev file zip)
PACKAGE_TEST_PACKAGES=(lintian systemd init-system-helpers adduser libxml2-utils unzip util-linux qemu-user strace)

# Installs the Debian packages the build and the tests need. Sourced by test.sh and run.sh.
# Package lists live in scripts/packages/*.txt, one name a line, "#" starts a comment.
qv_package_list() {
  local f
  for f in scripts/packages/*.txt; do
    sed -e 's/#.*//' -e 's/[[:space:]]//g' "$f" | grep -v '^$' || true
  done | sort -u
}

qv_install_deps() {
  local missing=()
  local p
  for p in $(qv_package_list); do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures and builds into $QV_BUILD_DIR (default build, or build-asan with QV_SANITIZE=1).
qv_build() {
  local dir="${QV_BUILD_DIR:-}"
  local sanitize=OFF
  if [ "${QV_SANITIZE:-0}" = "1" ]; then
    sanitize=ON
    dir="${dir:-build-asan}"
  fi
  dir="${dir:-build}"
  QV_BUILD_DIR="$dir"
  cmake -S . -B "$dir" -G Ninja \
    -DCMAKE_BUILD_TYPE="${QV_BUILD_TYPE:-RelWithDebInfo}" \
    -DQV_SANITIZE="$sanitize"
  cmake --build "$dir" -j "$(nproc)"
}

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

# Configures and builds into $QV_BUILD_DIR. QV_SANITIZE picks the sanitizers and the default
# folder: unset or 0 gives build/, 1 or address gives build-asan/ (AddressSanitizer and
# UndefinedBehaviorSanitizer), thread gives build-tsan/ (ThreadSanitizer). QV_CMAKE_ARGS adds
# configure options (for example -DQV_BUILD_BENCH=OFF); CC and CXX pick the compilers of a
# new folder.
qv_build() {
  local dir="${QV_BUILD_DIR:-}"
  local sanitize=OFF
  case "${QV_SANITIZE:-0}" in
    0 | OFF | off | "") dir="${dir:-build}" ;;
    1 | ON | on | address) sanitize=address dir="${dir:-build-asan}" ;;
    thread) sanitize=thread dir="${dir:-build-tsan}" ;;
    *)
      echo "QV_SANITIZE=$QV_SANITIZE: use 0, 1 (address) or thread" >&2
      exit 1
      ;;
  esac
  QV_BUILD_DIR="$dir"
  # shellcheck disable=SC2086 # the extra options are words
  cmake -S . -B "$dir" -G Ninja \
    -DCMAKE_BUILD_TYPE="${QV_BUILD_TYPE:-RelWithDebInfo}" \
    -DQV_SANITIZE="$sanitize" ${QV_CMAKE_ARGS:-}
  cmake --build "$dir" -j "$(nproc)"
}

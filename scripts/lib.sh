# Shared by scripts/run, scripts/test and scripts/bench.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
JOBS="$(nproc)"

build_all() {
  local type="${1:-RelWithDebInfo}"
  shift || true
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS"
}

# Starts Xvfb on a free display and exports DISPLAY; XVFB_PID holds its process id.
start_xvfb() {
  local n
  for n in $(seq 90 140); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 50); do
      if [[ -e /tmp/.X11-unix/X$n ]]; then
        # Another run may have taken the same display a moment before: the lock names its server.
        [[ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" == "$XVFB_PID" ]] || break
        export DISPLAY=":$n"
        return 0
      fi
      sleep 0.1
    done
    kill "$XVFB_PID" 2>/dev/null || true
  done
  echo "could not start Xvfb" >&2
  return 1
}

# Vintrel keeps one instance per machine through a socket in /tmp: commands run through
# PRIVATE_TMP (an array, empty where none can be had) see a /tmp of their own, so that their
# launches do not hand documents to a Vintrel the user has open. Not for a checkout inside /tmp
# itself, which the private /tmp would hide.
set_private_tmp() {
  PRIVATE_TMP=()
  if [[ "$ROOT/" != /tmp/* ]] && unshare -m --propagation private sh -c 'mount -t tmpfs tmpfs /tmp' 2>/dev/null; then
    PRIVATE_TMP=(unshare -m --propagation private sh -c 'mount -t tmpfs tmpfs /tmp && exec "$@"' sh)
  fi
}

stop_pid() {
  local pid="$1"
  [[ -n "$pid" ]] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

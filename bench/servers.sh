# Sourced by bench/run and bench/smoke: start and stop the relays under load.
# Every wait here is bounded; every process is stopped by its own PID.

# Ten thousand users need as many descriptors in the relay as in the load
# generator; relays started from here inherit the hard limit.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

# A loopback port nobody listens on right now; $LOADGEN is the load generator.
free_port() { "$LOADGEN" --free-port; }

# wait_until SECONDS COMMAND...: polls COMMAND every 50 ms until it succeeds or SECONDS pass.
wait_until() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

port_listens() { ss -Hltn "sport = :$1" | grep -q LISTEN; }
process_gone() { ! kill -0 "$1" 2>/dev/null; }
# True once the server says it listens, or once it has exited (then start_ours tells which).
ours_settled() { grep -qF "[STATUS] Server on Port $1 created!" "$2" || process_gone "$3"; }

# start_ours EXE PORT LOG: sets SERVER_PID, or returns 1 when no server came up.
# The program reads `runserver` and the port at its prompt; its stdin is a
# FIFO held open by this shell, so it never sees the end of its input.
start_ours() {
  local exe=$1 port=$2 log=$3
  SERVER_FIFO=$(mktemp -u "${TMPDIR:-/tmp}/quill-bench-stdin.XXXXXX")
  mkfifo "$SERVER_FIFO"
  "$exe" <"$SERVER_FIFO" >"$log" 2>&1 &
  SERVER_PID=$!
  exec {SERVER_STDIN}>"$SERVER_FIFO"
  printf 'runserver\n%s\n' "$port" >&"$SERVER_STDIN"
  wait_until 5 ours_settled "$port" "$log" "$SERVER_PID"
  if ! grep -qF "[STATUS] Server on Port $port created!" "$log"; then
    stop_server
    return 1
  fi
}

# start_ncat PORT LOG: ncat's chat mode, the comparison relay; sets SERVER_PID.
start_ncat() {
  local port=$1 log=$2
  ncat -l 127.0.0.1 "$port" --chat -m 20000 </dev/null >/dev/null 2>"$log" &
  SERVER_PID=$!
  if ! wait_until 5 port_listens "$port"; then
    stop_server
    return 1
  fi
}

# Stops the server started last: TERM, then KILL if it is still there after 5 s.
stop_server() {
  if [[ -n "${SERVER_PID:-}" ]]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait_until 5 process_gone "$SERVER_PID" || kill -KILL "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  if [[ -n "${SERVER_STDIN:-}" ]]; then exec {SERVER_STDIN}>&-; fi
  if [[ -n "${SERVER_FIFO:-}" ]]; then rm -f "$SERVER_FIFO"; fi
  SERVER_PID= SERVER_STDIN= SERVER_FIFO=
}

# The value of KEY in a key=value report line.
report_value() {
  local line=$1 key=$2
  awk -v key="$key" '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); if (kv[1] == key) { print substr($i, length(key) + 2); exit } } }' <<<"$line"
}

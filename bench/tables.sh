# Sourced by bench/run: the tables printed after the runs, from the report
# lines in report[RELAY,CASE] (relays: ours, ncat, floor).

# cell CASE KEY [SCALE]: "ours / ncat" for one report key.
cell() {
  local case=$1 key=$2 scale=${3:-1} relay text= value
  for relay in ours ncat; do
    local line=${report[$relay,$case]:-status=n/a}
    value=$(report_value "$line" "$key")
    if [[ -z $value || $value == na ]]; then
      value=n/a
      [[ $key == status ]] && value=$(report_value "$line" status)
    elif [[ $scale != 1 ]]; then
      value=$(awk -v v="$value" -v s="$scale" 'BEGIN { printf "%.4g", v / s }')
    fi
    text+=${text:+ / }$value
  done
  printf '%s' "$text"
}

print_table() {
  echo
  echo "Figures are: ours / ncat   (ncat: others-only delivery, 1000 users where ours has 10000; client threads $threads, spin in paced/scale/burst: $spin)"
  local fmt='%-28s %-19s %-23s %-21s %-21s %-25s %-19s %-15s %-17s %-11s\n' case
  printf "$fmt" scenario status "deliveries/s" "p50 us" "p99 us" "max us" "cpu ns/delivery" "rss MiB" "lost" "dropped"
  for case in "${cases[@]}"; do
    printf "$fmt" "$case" "$(cell "$case" status)" "$(cell "$case" deliveries_per_s)" "$(cell "$case" lat_p50_us)" \
      "$(cell "$case" lat_p99_us)" "$(cell "$case" lat_max_us)" "$(cell "$case" server_cpu_ns_per_delivery)" \
      "$(cell "$case" server_rss_kib 1024)" "$(cell "$case" lost)" "$(cell "$case" dropped)"
  done
  if [[ -n ${report[ours,idle]:-}${report[ncat,idle]:-} ]]; then
    echo "idle: server CPU seconds over $(report_value "${report[ours,idle]:-${report[ncat,idle]}}" wall_s) s with 1000 users connected: $(cell idle server_cpu_s)"
  fi
  if [[ -n ${report[ours,leave]:-} ]]; then
    echo "leave: a new client's line came back $(report_value "${report[ours,leave]}" rejoin_ms) ms after the leavers closed"
  fi
}

print_floor() {
  local case line
  for case in "${floor_cases[@]}"; do
    line=${report[floor,$case]}
    echo "$case: $(report_value "$line" status), one thread, $(report_value "$line" deliveries) sends of" \
      "$(report_value "$line" bytes) bytes to $(report_value "$line" connections) connections" \
      "(rate $(report_value "$line" rate) rounds/s): $(report_value "$line" cpu_ns_per_delivery) ns CPU per delivery"
  done
}

# ours KEY CASE: one figure of ours, empty when the case did not run.
ours() {
  local value
  value=$(report_value "${report[ours,$2]:-}" "$1")
  [[ $value == na ]] || printf '%s' "$value"
}

# verdict CONDITION-AWK-EXPRESSION: "met" or "NOT met".
verdict() { awk "BEGIN { exit !($1) }" && printf 'met' || printf 'NOT met'; }

# target TEXT VERDICT DETAIL
target() { printf '  %-62s %-8s %s\n' "$1" "$2" "$3"; }

# No loss, nobody dropped, peak RSS within LIMIT-MIB.
target_lossless() {
  local case=$1 limit=$2 lost dropped rss
  lost=$(ours lost "$case") dropped=$(ours dropped "$case") rss=$(ours server_rss_kib "$case")
  [[ -n $lost && -n $rss ]] || return
  target "$case: nothing lost, peak RSS <= $limit MiB" \
    "$(verdict "$lost == 0 && $dropped == 0 && $rss <= $limit * 1024")" \
    "lost $lost, dropped $dropped, peak RSS $(awk -v r="$rss" 'BEGIN { printf "%.1f", r / 1024 }') MiB"
}

target_leave() {
  local line=${report[ours,leave]:-} received expected dropped rss tails ratio
  [[ -n $line ]] || return
  received=$(ours received leave) expected=$(ours expected leave) dropped=$(ours dropped leave)
  rss=$(ours server_rss_kib leave)
  [[ -n $rss ]] || return
  tails=$(awk -v n="$(ours senders leave)" -v b="$tail_bytes" 'BEGIN { printf "%.0f", n * b / 1024 }')  # KiB
  ratio=$(awk -v r="$rss" -v t="$tails" 'BEGIN { printf "%.1f", r / t }')
  target "leave: observer gets every line, stays; peak RSS <= 3x tails" \
    "$(verdict "$received == $expected && $dropped == 0 && $ratio <= 3")" \
    "$received of $expected lines, dropped $dropped, peak RSS $ratio x the tails' $((tails / 1024)) MiB, new client chats after $(ours rejoin_ms leave) ms"
}

target_paced() {
  local p99 cpu floor_ns ratio
  p99=$(ours lat_p99_us paced) cpu=$(ours server_cpu_ns_per_delivery paced)
  [[ -n $p99 ]] || return
  target "paced: p99 <= 1 ms" "$(verdict "$p99 <= 1000")" "p99 $p99 us"
  floor_ns=$(report_value "${report[floor,floor]:-}" cpu_ns_per_delivery)
  [[ -n $cpu && -n $floor_ns ]] || return
  ratio=$(awk -v c="$cpu" -v f="$floor_ns" 'BEGIN { printf "%.2f", c / f }')
  target "paced: server CPU per delivery <= 1.2x the floor" "$(verdict "$ratio <= 1.2")" \
    "$cpu ns against the floor's $floor_ns ns: $ratio x"
}

print_targets() {
  local p99 rate ncat_rate
  echo
  echo "Targets (ours):"
  target_lossless fanin 64
  target_lossless alltalk-2000 64
  target_leave
  target_paced
  p99=$(ours lat_p99_us burst)
  [[ -n $p99 ]] && target "burst: p99 <= 5 ms" "$(verdict "$p99 <= 5000")" "p99 $p99 us"
  rate=$(ours deliveries_per_s fanout-10000)
  [[ -n $rate ]] && target "fanout-10000: >= 6.5 M deliveries/s" "$(verdict "$rate >= 6500000")" "$rate deliveries/s"
  rate=$(ours deliveries_per_s flood)
  ncat_rate=$(report_value "${report[ncat,flood]:-}" deliveries_per_s)
  [[ -n $rate && -n $ncat_rate ]] && target "flood: >= ncat's deliveries/s" "$(verdict "$rate >= $ncat_rate")" \
    "$rate against ncat's $ncat_rate deliveries/s"
  return 0
}

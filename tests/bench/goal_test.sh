#!/usr/bin/env bash
# scripts/bench marks a figure that misses its goal with one word, MISSED, at
# the end of its line, judged by scripts/bench-goal.awk from the line alone.
# Each row is a benchmark line of the kinds the benchmarks print and whether
# its goal is missed; every line must come back unchanged but for the mark.
set -euo pipefail
judge=${VX_SOURCE_DIR:?}/scripts/bench-goal.awk
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# missed? | line
cases=(
  # a bound, in symbols or words, met and missed
  "no|in-memory compress, text: 320.5 MB/s  (goal >= 300 MB/s; yardstick the goal itself)"
  "yes|in-memory compress, text: 195.4 MB/s  (goal >= 300 MB/s; yardstick the goal itself)"
  "no|field view 595 x 350, no robots: 551 frames/s  (goal at least 25 frames/s; yardstick a 60 Hz screen, 60 frames/s)"
  "yes|ferrix download, 65536 bytes: 9000 bytes/s  (goal at least 11520 bytes/s; yardstick a 115200-baud line, 11520 bytes/s; 0.8 x the line, 7.28 s)"
  "yes|CPU, 3 linked idle robots: 2.0 % of a core  (goal < 2 %; yardstick 32 % before (16 robots))"
  "no|flood, panel behind the robot at most: 0.50 s  (goal <= 0.5 s; yardstick 23 s before)"
  "yes|convix -v / gzip -d, whole process, text: 1.04 x  (goal <= 0.5x; yardstick gzip -d 0.010 s, convix 0.010 s)"
  # a description after the bound is not a bound of its own
  "no|panel draw() with full picture and text: 103.9 us  (goal under 1000 us, 16 panels in one 60 Hz frame; yardstick a 60 Hz frame, 16667 us; 200 draws)"
  "yes|tick period, max: 21.000 ms  (goal under 20 ms, no tick missed; yardstick two ticks, 20 ms)"
  "yes|payload throughput, 2 stations, 115200 baud: 299.8 bytes/s  (goal at least 304 bytes/s, 85 % of the lower limit; yardstick ring ceiling 357 bytes/s (20 bytes read per 10 ms tick), 84 % of the lower)"
  "yes|flood, pictures processed: 9282 /s, the last of 10000 shown 1.1 s after the start  (goal at least 9500 /s, 95 % of the 10000 /s sent; yardstick ~3,500 /s before)"
  "yes|Refresh with 3 robots and 16 attempts: 1.85 s, the slowest of 3 runs  (goal under 1.7 s, the floor and one pause more; yardstick the floor, 16 attempts x 100 ms pause, 1.6 s)"
  # a range, both ends in
  "no|timer ticks: 90.0 per second  (goal 90 to 100; yardstick the nominal 100 of a 10 ms tick; 90 over 1 s)"
  "yes|tick period, median: 11.2 ms  (goal 10 to 11 ms; yardstick the nominal 10 ms)"
  # named values; one missed clause misses the goal
  "yes|key latency, 2 others streaming: median 3.25 ms, p99 4.85 ms, max 4.85 ms (20 clicks, 0 lost)  (goal median < 1 ms, p99 < 5 ms; yardstick median 5.1 ms, p99 21 ms before)"
  "no|key latency, 2 others streaming: median 0.25 ms, p99 4.85 ms, max 9.85 ms (20 clicks, 0 lost)  (goal median < 1 ms, p99 < 5 ms; yardstick median 5.1 ms, p99 21 ms before)"
  "yes|key latency, 2 others streaming: median 0.25 ms, p99 13.47 ms, max 13.47 ms (20 clicks, 0 lost)  (goal median < 1 ms, p99 < 5 ms; yardstick median 5.1 ms, p99 21 ms before)"
  "no|pictures processed per robot, 3 streaming: min 1025 median 776 max 8031 /s  (goal min >= 1000 /s per robot; yardstick 422-443 /s before (16 robots))"
  "yes|pictures processed per robot, 3 streaming: min 702 median 7760 max 8031 /s  (goal min >= 1000 /s per robot; yardstick 422-443 /s before (16 robots))"
  # figures before the goal, and brackets in the figure's name
  "no|tablint -l -v -s, 100 entries, 5.7 KiB: 0.70 ms  (8.0 MiB/s; goal under 509 ms, the line's time; yardstick 509 ms to send the file at 115200 baud)"
  "yes|display command, robot -> panel (115200 baud), median: 202.7 ms  (goal under 200 ms; yardstick one token rotation of 2 stations, about 60 ms; min 38.9, max 207.8 ms, 5 samples)"
  "no|join of a late station, 115200 baud: 4.2 s  (goal under 10 s)"
  # a value that was not measured misses its goal
  "yes|token rotation, 3 stations, 115200 baud: n/a ms  (goal under 180 ms, twice the floor; yardstick 3 empty frames of 57 wire bytes, 90 ms)"
  # no goal to judge
  "no|in-memory expand, text: 1926.3 MB/s  (goal none; yardstick the machine-code goal)"
  "no|compressed size, text: 22.4 %  (goal none, the format fixes it; yardstick the input, 1.0 MB)"
  "no|monitor-net: 3 robots stream 24-bit pictures for 1 s, 3 panels open"
)
for c in "${cases[@]}"; do
  missed=${c%%|*}
  line=${c#*|}
  want=$line
  [ "$missed" = yes ] && want="$line MISSED"
  got=$(awk -f "$judge" <<<"$line")
  [ "$got" = "$want" ] || fail "expected missed=$missed: $got"
done
[ "$fails" = 0 ] && echo "goal marks: ${#cases[@]} lines judged right"
exit $((fails > 0))

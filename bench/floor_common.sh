# shellcheck shell=bash
# shellcheck disable=SC2154  # build, work, warmup and seconds are the sourcing script's
# What measure_floor.sh and measure_wayland_floor.sh share: the photos, the processor ticks
# of a process, and the measuring of the show. Source it with build, work, warmup and
# seconds set; the show's standard error goes to $work/show.err.

# Photo-like pictures: smooth colour fields with grain, made once and kept in the build folder.
photos="$build/bench-photos"
make_photos() {
  mkdir -p "$photos"
  local i
  for i in $(seq 10); do
    [[ -s $photos/photo-$i.jpg ]] && continue
    /usr/bin/convert -size 750x500 -seed "$i" plasma:fractal -resize 3000x2000! -attenuate 0.4 \
      +noise Gaussian ppm:- | cjpeg -quality 90 >"$photos/photo-$i.jpg.part"
    mv "$photos/photo-$i.jpg.part" "$photos/photo-$i.jpg"
  done
}

ticks() {
  awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null ||
    { echo "the show ended early: $(cat "$work/show.err")" >&2; exit 1; }
}

# measure_show PID SERVER_PID: after the warm-up, over the measured seconds, "SHOW_TICKS
# SERVER_TICKS SECONDS FROM TO": processor ticks of the show and of its display server (the
# X server, the compositor), and when the measuring began and ended (seconds since the
# epoch, as the recording stamps its frames).
measure_show() {
  sleep "$warmup"
  local p0 s0 t0 p1 s1 t1
  p0=$(ticks "$1"); s0=$(ticks "$2"); t0=$(date +%s.%N)
  sleep "$seconds"
  p1=$(ticks "$1"); s1=$(ticks "$2"); t1=$(date +%s.%N)
  echo "$((p1 - p0)) $((s1 - s0)) $(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }') $t0 $t1"
}

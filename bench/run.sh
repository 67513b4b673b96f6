#!/usr/bin/env bash
# The whole icon generation on one detailed 1024 picture, its resizes one after another and all
# at once, against Pillow's ICNS writer, in one interleaved run so the three share the machine's
# moods: medians, ratios, the processor time of all child processes, the steps of a generation
# timed apart, each tool process's peak memory and the icon files' sizes. Beside them, on that
# picture and on a simple one, the floor of a generation on this machine (glyphmill-floor) and
# how far above it a whole generation is.
# usage: bash bench/run.sh BUILD_DIR [RUNS]
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${2:-11}
python=/usr/bin/python3  # Debian's, which has Pillow
bench="$build/bin/glyphmill-bench"
tools="$build/libexec/glyphmill"
floor="$build/bin/glyphmill-floor"
for program in "$bench" "$floor" "$tools/sips" "$tools/iconutil"; do
  [ -x "$program" ] || { echo "run.sh: $program is missing; build first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "run.sh: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source="$work/source.png"

# A rounded square with a soft edge over transparency, a colour gradient, translucent rings,
# fine lines and some grain: the kind of detail that costs a PNG encoder something.
"$python" - "$source" <<'PY'
import random
import sys

from PIL import Image, ImageDraw, ImageFilter

random.seed(7)
side = 1024
red = Image.linear_gradient("L").rotate(90).resize((side, side))
green = Image.linear_gradient("L").resize((side, side))
blue = Image.radial_gradient("L").resize((side, side))
body = Image.merge("RGBA", (red, green, blue, Image.new("L", (side, side), 255)))
mask = Image.new("L", (side, side), 0)
ImageDraw.Draw(mask).rounded_rectangle((80, 80, 944, 944), radius=190, fill=255)
picture = Image.new("RGBA", (side, side), (0, 0, 0, 0))
picture.paste(body, (0, 0), mask.filter(ImageFilter.GaussianBlur(1.5)))
draw = ImageDraw.Draw(picture, "RGBA")
for _ in range(40):
    x, y, r = random.randint(150, 870), random.randint(150, 870), random.randint(15, 110)
    colour = tuple(random.randint(0, 255) for _ in range(3)) + (random.randint(60, 200),)
    draw.ellipse((x - r, y - r, x + r, y + r), fill=colour, outline=(255, 255, 255, 230), width=4)
for i in range(0, side, 12):
    draw.line((140 + i // 2, 140, 880, 140 + i // 2), fill=(255, 255, 255, 60), width=1)
r, g, b, a = picture.split()
r = Image.blend(r, Image.effect_noise((side, side), 24).convert("L"), 0.08)
Image.merge("RGBA", (r, g, b, a)).save(sys.argv[1])
PY

# A simple picture: smooth gradients in a rounded square and a flat disc, little for the encoder.
simple="$work/simple.png"
"$python" - "$simple" <<'PY'
import sys

from PIL import Image, ImageDraw

side = 1024
gradient = Image.linear_gradient("L")
body = Image.merge("RGBA", (Image.radial_gradient("L").resize((side, side)), gradient.resize((side, side)),
                            gradient.rotate(45).resize((side, side)), Image.new("L", (side, side), 255)))
mask = Image.new("L", (side, side), 0)
ImageDraw.Draw(mask).rounded_rectangle((100, 100, 924, 924), radius=180, fill=255)
picture = Image.new("RGBA", (side, side), (0, 0, 0, 0))
picture.paste(body, (0, 0), mask)
ImageDraw.Draw(picture).ellipse((312, 312, 712, 712), fill=(255, 255, 255, 255))
picture.save(sys.argv[1])
PY

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

mkdir "$work/out"
# One generation in its own driver process; prints "WALL CHILD_CPU OWN_CPU CHILD_PEAK_KB".
generation() {
  "$bench" "$source" "$work/out" --name Bench --runs 1 "$@" | awk '
    /^median:/ { wall = $2 } /^median children CPU:/ { cpu = $4 } /^median own CPU:/ { own = $4 }
    /^largest child peak:/ { peak = $4 } END { print wall, cpu, own, peak }'
}

# Pillow: a whole process per icon, as our tools are processes too; save() alone is shown beside.
pillow_icon() {
  "$python" - "$source" "$work/pillow.icns" <<'PY'
import time
start = time.perf_counter()
import sys
from PIL import Image
image = Image.open(sys.argv[1])
image.load()
before_save = time.perf_counter()
image.save(sys.argv[2])
end = time.perf_counter()
print(f"{(end - start) * 1000:.1f} {(end - before_save) * 1000:.1f}")
PY
}

# A generation as the window makes one (no kept folder), then the floor's parts timed right
# after it on the same picture and its made icon; prints the generation's wall time and the
# parts: resize start, inflate, encode, packer start, write and flush, the encode's threads, and
# the 512 entry's image data made three ways (the writer's, zlib pieces, one libdeflate call).
floor_round() {
  local picture=$1 out=$2 wall
  wall=$("$bench" "$picture" "$out" --name Floor --no-iconset --runs 1 | awk '/^median:/ { print $2 }')
  "$floor" "$picture" "$out/Floor.icns" "$out" --rounds 3 | awk -v wall="$wall" '
    /^start and exit:/ { start = $6; pack = $9 } /^inflate/ { inflate = $(NF - 1) }
    /^encode/ { encode = $(NF - 1); threads = $(NF - 3) } /^write and flush/ { write = $(NF - 1) }
    /walking their blocks:/ { walked = $(NF - 6) } /sync flush:/ { synced = $(NF - 6) }
    /one libdeflate call:/ { whole = $(NF - 6) }
    END { print wall, start, inflate, encode, pack, write, threads, walked, synced, whole }'
}
mkdir "$work/floor-bench" "$work/floor-simple"
floor_rows=()

seq_wall=() seq_cpu=() seq_own=() conc_wall=() conc_cpu=() conc_own=() pillow_times=() save_times=()
peak_child=0
for run in $(seq "$runs"); do
  # Which of our two orders goes first alternates, so neither always meets a warmer machine.
  if (( run % 2 )); then orders="sequential concurrent"; else orders="concurrent sequential"; fi
  for order in $orders; do
    if [ "$order" = sequential ]; then
      read -r wall cpu own peak < <(generation --sequential)
      seq_wall+=("$wall") seq_cpu+=("$cpu") seq_own+=("$own")
    else
      read -r wall cpu own peak < <(generation)
      conc_wall+=("$wall") conc_cpu+=("$cpu") conc_own+=("$own")
    fi
    (( peak > peak_child )) && peak_child=$peak
  done
  read -r whole save < <(pillow_icon)
  pillow_times+=("$whole") save_times+=("$save")
  floor_rows+=("bench $(floor_round "$source" "$work/floor-bench")")
  floor_rows+=("simple $(floor_round "$simple" "$work/floor-simple")")
done
# Interpreter start-up happens before the script's clock starts; time one empty start and add it.
startup=$( { for _ in $(seq "$runs"); do
  s=$(date +%s%N); "$python" -c "pass"; e=$(date +%s%N); echo $(( (e - s) / 1000 ))
done; } | median)
pillow=$(printf '%s\n' "${pillow_times[@]}" | median)
pillow=$(awk -v a="$pillow" -v b="$startup" 'BEGIN { printf "%.1f", a + b / 1000 }')
pillow_save=$(printf '%s\n' "${save_times[@]}" | median)
of() { printf '%s\n' "$@" | median; }
seq_ms=$(of "${seq_wall[@]}") seq_cpu_ms=$(of "${seq_cpu[@]}") seq_own_ms=$(of "${seq_own[@]}")
conc_ms=$(of "${conc_wall[@]}") conc_cpu_ms=$(of "${conc_cpu[@]}") conc_own_ms=$(of "${conc_own[@]}")

stages=$("$bench" "$source" "$work/out" --stages --runs 5)

# Peak memory of each tool process: every row's resize and one packing.
peak_sips=0
mkdir "$work/peak.iconset"
for size in 16 32 64 128 256 512 1024; do
  kb=$(/usr/bin/time -f '%M' "$tools/sips" -z "$size" "$size" "$source" --out "$work/peak.iconset/$size.png" 2>&1 >/dev/null | tail -1)
  [ "$kb" -gt "$peak_sips" ] && peak_sips=$kb
done
peak_iconutil=$(/usr/bin/time -f '%M' "$tools/iconutil" -c icns "$work/out/Bench.iconset" -o "$work/peak.icns" 2>&1 >/dev/null | tail -1)

ours_size=$(stat -c %s "$work/out/Bench.icns")
pillow_size=$(stat -c %s "$work/pillow.icns")

echo "picture: 1024x1024 synthetic drawing with alpha, $(stat -c %s "$source") bytes; $(nproc) processors available"
echo "medians of $runs interleaved runs:"
echo "  glyphmill, resizes one after another: ${seq_ms} ms; children CPU ${seq_cpu_ms} ms, the driver's own ${seq_own_ms} ms"
echo "  glyphmill, resizes at once:           ${conc_ms} ms; children CPU ${conc_cpu_ms} ms, the driver's own ${conc_own_ms} ms"
echo "  Pillow ICNS writer as a process:      ${pillow} ms (${pillow_save} ms in save() alone)"
awk -v c="$conc_ms" -v s="$seq_ms" -v p="$pillow" -v cc="$conc_cpu_ms" -v sc="$seq_cpu_ms" 'BEGIN {
  printf "ratio at once / one after another: %.2f (target <= 0.25; under 40 ms: %s)\n", c / s, (c < 40 ? "yes" : "no")
  printf "ratio to Pillow: at once %.2f, one after another %.2f\n", c / p, s / p
  printf "children CPU at once / one after another: %.2f (target <= 1.10)\n", cc / sc }'
echo "$stages"
awk -v s="$peak_sips" -v i="$peak_iconutil" -v c="$peak_child" 'BEGIN {
  printf "peak memory per tool process: sips %.1f MB (largest of its sizes), iconutil %.1f MB; largest child in the runs %.1f MB\n", s / 1024, i / 1024, c / 1024 }'
awk -v o="$ours_size" -v p="$pillow_size" 'BEGIN {
  printf ".icns size: glyphmill %d bytes, Pillow %d bytes (ratio %.3f, target <= 1)\n", o, p, o / p }'
echo "floor of a generation on this machine, medians of $runs rounds, each timed beside a generation without the kept folder:"
for picture in bench simple; do
  if [ "$picture" = bench ]; then file=$source; else file=$simple; fi
  printf '%s\n' "${floor_rows[@]}" | awk -v picture="$picture" -v bytes="$(stat -c %s "$file")" '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    $1 == picture { ++n; wall[n] = $2; start[n] = $3; inflate[n] = $4; encode[n] = $5; pack[n] = $6; write[n] = $7; threads = $8
                    walked[n] = $9; synced[n] = $10; whole[n] = $11 }
    END {
      w = median(wall, n); s = median(start, n); i = median(inflate, n); e = median(encode, n)
      p = median(pack, n); f = median(write, n); last = (i > f) ? i : f
      floor = s + i + e + p + last
      printf "  %s picture (%d bytes): resize start %.2f + inflate %.2f + encode of the 512 on %d threads %.2f + packer start %.2f + the larger of inflate and the icon'"'"'s write and flush (%.2f) = floor %.2f ms\n", picture, bytes, s, i, threads, e, p, f, floor
      printf "  %s picture: generation %.1f ms, %.2f times the floor (target <= 1.5)\n", picture, w, w / floor
      a = median(walked, n); b = median(synced, n); c = median(whole, n); other = (b < c) ? b : c
      printf "  %s picture, the 512 entry'"'"'s image data: pieces joined by walking their blocks %.2f ms, zlib pieces ended by a sync flush %.2f ms, one libdeflate call %.2f ms; the walk would win by %.1f%% of a generation (the writer takes it back only above 5%%)\n", picture, a, b, c, (other - a) / w * 100 }'
done

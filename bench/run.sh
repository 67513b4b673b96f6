#!/usr/bin/env bash
# The whole icon generation against Pillow's ICNS writer on one detailed 1024 picture, printed
# as a ratio; also each tool process's peak memory and both icon files' sizes.
# usage: bash bench/run.sh BUILD_DIR [RUNS]
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${2:-7}
python=/usr/bin/python3  # Debian's, which has Pillow
bench="$build/bin/glyphmill-bench"
tools="$build/libexec/glyphmill"
for program in "$bench" "$tools/sips" "$tools/iconutil"; do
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

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Pillow: a whole process per icon, as our tools are processes too; save() alone is shown beside.
pillow_times=()
save_times=()
for _ in $(seq "$runs"); do
  read -r whole save < <("$python" - "$source" "$work/pillow.icns" <<'PY'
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
  )
  pillow_times+=("$whole")
  save_times+=("$save")
done
# Interpreter start-up happens before the script's clock starts; time one empty start and add it.
startup=$( { for _ in $(seq "$runs"); do
  s=$(date +%s%N); "$python" -c "pass"; e=$(date +%s%N); echo $(( (e - s) / 1000 ))
done; } | median)
pillow=$(printf '%s\n' "${pillow_times[@]}" | median)
pillow=$(awk -v a="$pillow" -v b="$startup" 'BEGIN { printf "%.1f", a + b / 1000 }')
pillow_save=$(printf '%s\n' "${save_times[@]}" | median)

mkdir "$work/out"
ours=$("$bench" "$source" "$work/out" --name Bench --runs "$runs" | awk '/^median:/ { print $2 }')

# Peak memory of each tool process, one run of each size and one packing.
peak_sips=0
mkdir "$work/peak.iconset"
for size in 16 32 64 128 256 512 1024; do
  kb=$(/usr/bin/time -f '%M' "$tools/sips" -z "$size" "$size" "$source" --out "$work/peak.iconset/$size.png" 2>&1 >/dev/null | tail -1)
  [ "$kb" -gt "$peak_sips" ] && peak_sips=$kb
done
peak_iconutil=$(/usr/bin/time -f '%M' "$tools/iconutil" -c icns "$work/out/Bench.iconset" -o "$work/peak.icns" 2>&1 >/dev/null | tail -1)

ours_size=$(stat -c %s "$work/out/Bench.icns")
pillow_size=$(stat -c %s "$work/pillow.icns")

echo "picture: 1024x1024 synthetic drawing with alpha, $(stat -c %s "$source") bytes"
echo "Pillow ICNS writer: ${pillow} ms per icon as a process (${pillow_save} ms in save() alone), median of $runs"
echo "glyphmill generation (10 x sips, 1 x iconutil): ${ours} ms, median of $runs"
awk -v o="$ours" -v p="$pillow" -v s="$pillow_save" 'BEGIN {
  printf "ratio glyphmill / Pillow: %.2f (target <= 0.50); against save() alone: %.2f\n", o / p, o / s }'
awk -v s="$peak_sips" -v i="$peak_iconutil" 'BEGIN {
  printf "peak memory per tool process: sips %.1f MB, iconutil %.1f MB (target <= 30 MB)\n", s / 1024, i / 1024 }'
awk -v o="$ours_size" -v p="$pillow_size" 'BEGIN {
  printf ".icns size: glyphmill %d bytes, Pillow %d bytes (ratio %.3f, target <= 1)\n", o, p, o / p }'

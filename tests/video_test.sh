#!/usr/bin/env bash
# mendrix-sim's videos, decoded by FFmpeg's own tools:
#   - the lossless .mkv of the README's show: at 5.5 s, in the middle of the fade and at the
#     farewell its frames are exactly the --shot PNGs of the same run, and its sound is
#     exactly the WAV file's samples, from 0 s on;
#   - every frame of it starts at its present: a second run with a shot at each frame's
#     millisecond and at the millisecond before gives that frame and the one before it
#     (and the same file, byte for byte);
#   - the .mp4 (H.264, AAC) and the .webm (VP9, Opus) decode at 1280x960, last as long as
#     the show, and show the board at 5.5 s as the shot does, each pixel a 2x2 block.
#   tests/video_test.sh MENDRIX_SIM
set -uo pipefail
sim=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() {  # expect WHAT GOT WANTED
  [[ "$2" == "$3" ]] || fail "$1: got '$2', wanted '$3'"
}

keys=6.0:space,20.5:Escape
# After the key at 6 s the answer fades in, a step every tenth of a second or so, until
# about 12.5 s; 9.04 s is in the middle of it. The farewell is shown from 20.5 s on.
named=(5.5 9.04 23)
shots=()
for t in "${named[@]}"; do shots+=(--shot "$t:named-$t.png"); done
if ! "$sim" --keys "$keys" --video show.mkv --wav show.wav "${shots[@]}" 2>err.txt; then
  cat err.txt
  fail "the run with the .mkv failed"
fi
expect "what the run said" "$(cat err.txt)" ""

probe() {  # probe FILE STREAM ENTRIES: the stream's entries, one a line, as KEY=VALUE
  ffprobe -v error -select_streams "$2" -show_entries "stream=$3" -of default=noprint_wrappers=1 "$1"
}
expect "the .mkv's picture" "$(probe show.mkv v codec_name,width,height,pix_fmt | tr '\n' ' ')" \
  "codec_name=ffv1 width=640 height=480 pix_fmt=bgr0 "
expect "the .mkv's sound" "$(probe show.mkv a codec_name,sample_rate,channels | tr '\n' ' ')" \
  "codec_name=flac sample_rate=48000 channels=1 "

# The frames as "MILLISECOND MD5" lines, each as it was timed (no frame dropped or
# repeated), the MD5 of its RGB pixels.
frames() {
  ffmpeg -v error -i "$1" -map 0:v -fps_mode passthrough -pix_fmt rgb24 -f framemd5 - |
    awk -F', *' '!/^#/ { print $2, $6 }'
}
# The MD5 of each PNG's RGB pixels, in the order named.
png_md5() {
  for png in "$@"; do
    ffmpeg -v error -i "$png" -pix_fmt rgb24 -f framemd5 - | awk -F', *' '!/^#/ { print $6 }'
  done
}
# The frame shown at MILLISECOND: the last one that started at or before it.
frame_at() { awk -v t="$2" '$1 <= t { md5 = $2 } END { print md5 }' <<<"$1"; }

mkv_frames=$(frames show.mkv)
count=$(wc -l <<<"$mkv_frames")
# The title, the board, 64 fade steps with their caption, the next board, the farewell:
# some dozens of frames, not one every 60th of a second.
((count > 60 && count < 200)) || fail "the .mkv has $count frames"
for t in "${named[@]}"; do
  ms=$(awk -v t="$t" 'BEGIN { printf "%d", t * 1000 + 0.5 }')
  expect "the .mkv's frame at $t s" "$(frame_at "$mkv_frames" "$ms")" "$(png_md5 "named-$t.png")"
done

# Sample for sample the WAV's (its 44-byte header aside), from the video's start on.
ffmpeg -v error -i show.mkv -map 0:a -f s16le -c:a pcm_s16le sound.raw
tail -c +45 show.wav >wav.raw
cmp -s sound.raw wav.raw || fail "the .mkv's sound is not the WAV's: $(stat -c %s sound.raw) and $(stat -c %s wav.raw) bytes"
expect "the sound's start" "$(probe show.mkv a start_time)" "start_time=0.000000"

# Every frame at its millisecond: a shot then shows it, a shot a millisecond before shows
# the frame before (the first frame: nothing before it to compare).
timed=()
wanted=()
index=0
previous=
while read -r ms md5; do
  if [[ -n $previous ]]; then
    timed+=(--shot "$(awk -v t="$ms" 'BEGIN { printf "%.3f", (t - 1) / 1000 }'):$(printf 'at-%04d.png' $index)")
    wanted+=("$previous")
    index=$((index + 1))
  fi
  timed+=(--shot "$(awk -v t="$ms" 'BEGIN { printf "%.3f", t / 1000 }'):$(printf 'at-%04d.png' $index)")
  wanted+=("$md5")
  index=$((index + 1))
  previous=$md5
done <<<"$mkv_frames"
if ! "$sim" --keys "$keys" --video again.mkv "${timed[@]}" 2>err.txt; then
  cat err.txt
  fail "the run with a shot at each frame failed"
fi
cmp -s show.mkv again.mkv || fail "the same run wrote another .mkv"
got=$(ffmpeg -v error -i at-%04d.png -pix_fmt rgb24 -f framemd5 - | awk -F', *' '!/^#/ { print $6 }')
mismatches=$(diff <(printf '%s\n' "${wanted[@]}") <(echo "$got") | grep -c '^>')
expect "shots at the frames' milliseconds that differ from the frames" "$mismatches" 0

# The show's length, from the WAV's samples.
length=$(awk -v b="$(stat -c %s wav.raw)" 'BEGIN { printf "%.3f", b / 2 / 48000 }')
for kind in mp4:h264:aac webm:vp9:opus; do
  IFS=: read -r ending video audio <<<"$kind"
  if ! "$sim" --keys "$keys" --video "show.$ending" --shot 5.5:board.png 2>err.txt; then
    cat err.txt
    fail "the run with the .$ending failed"
    continue
  fi
  expect "the .$ending's picture" "$(probe "show.$ending" v codec_name,width,height,pix_fmt | tr '\n' ' ')" \
    "codec_name=$video width=1280 height=960 pix_fmt=yuv420p "
  expect "the .$ending's sound" "$(probe "show.$ending" a codec_name,sample_rate | tr '\n' ' ')" \
    "codec_name=$audio sample_rate=48000 "
  errors=$(ffmpeg -v error -i "show.$ending" -f null - 2>&1)
  expect "what decoding the .$ending said" "$errors" ""
  # Its length within a frame of a 60 Hz screen.
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "show.$ending")
  awk -v d="$duration" -v l="$length" 'BEGIN { exit !(d >= l - 0.017 && d <= l + 0.017) }' ||
    fail "the .$ending lasts $duration s, the show $length s"
  # The board at 5.5 s (the last frame that started by then), against the shot made twice
  # as large with whole pixels: lossy, but close (some 43 dB; the shot against itself moved
  # by one pixel gives some 16 dB).
  ffmpeg -v error -i "show.$ending" -vf 'select=lte(t\,5.5)' -fps_mode passthrough -update 1 "frame-$ending.png"
  psnr=$(ffmpeg -v info -i "frame-$ending.png" -i board.png -filter_complex \
    "[1:v]scale=1280:960:flags=neighbor[shot];[0:v][shot]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p')
  awk -v p="$psnr" 'BEGIN { exit !(p == "inf" || p + 0 >= 35) }' ||
    fail "the .$ending's board at 5.5 s is $psnr dB from the shot"
done

# A write that takes more than a second tells how far it has come on a terminal (here the
# pseudo-terminal of script(1)), on one line that it rewrites, and nothing elsewhere. A key
# held for a minute makes some 500 frames, some seconds of writing.
held=(--keys 1-60:space --until 60 --video held.mkv)
script -qec "$(printf '%q ' "$sim" "${held[@]}")" /dev/null >terminal.txt
said=$(tr '\r' '\n' <terminal.txt | grep -c '^mendrix-sim: writing held.mkv: [0-9.]* s of the show in [0-9.]* s')
((said >= 1)) || fail "a long write told a terminal $said progress lines: $(cat -v terminal.txt)"
grep -q '^mendrix-sim: writing held.mkv: 60.0 s of the show in' <(tr '\r' '\n' <terminal.txt) ||
  fail "the last progress line is not the show's end: $(cat -v terminal.txt)"
"$sim" "${held[@]}" 2>err.txt
expect "what a long write told a file" "$(cat err.txt)" \
  "mendrix-sim: the show was still running at virtual time 60 s; stopped there"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "videos: all as the shots and the WAV file"

#!/usr/bin/env bash
# Runs the command lines of the README's ```sh blocks as a reader would, from the
# repository root after the build, and checks that each one works:
#   - a line that starts the show in a window (build/mendrix) runs on a private Xvfb server
#     until its first frame is drawn, with nothing said on standard error, and is then ended;
#   - every other line ends with status 0;
#   - a few lines cannot run here (they need root, or build another preset, or serve a page
#     until stopped); each of those is named below with the test that runs it instead, and
#     a line the test knows nothing of is run.
# The "repository root" is a scratch folder holding links to the source tree's entries and
# `build` linked to the build under test, so that what the lines write stays out of the
# source tree; HOME is a scratch folder too (for `~/.local`).
#   tests/readme_examples_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d)
xvfb=
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

root="$scratch/root"
mkdir -p "$root" "$scratch/home"
for entry in "$source_dir"/* "$source_dir"/.[!.]*; do
  name=$(basename "$entry")
  [[ -e $entry && $name != build* && $name != .git && $name != out ]] && ln -s "$entry" "$root/$name"
done
ln -s "$build_dir" "$root/build"
export HOME="$scratch/home"
# The show's sound is not what these lines are about: no device to open, nothing to say.
export SDL_AUDIODRIVER=dummy

# The lines of the README's ```sh blocks, continuation lines joined; a blank line between
# blocks (each block starts again at the repository root).
lines=()
in_block=0
pending=
while IFS= read -r text; do
  if [[ $in_block -eq 0 ]]; then
    [[ $text == '```sh' ]] && in_block=1 && lines+=("")
    continue
  fi
  if [[ $text == '```' ]]; then
    in_block=0
    continue
  fi
  if [[ $text == *'\' ]]; then
    pending+="${text%\\} "
    continue
  fi
  text="$pending$text"
  pending=
  [[ -n ${text// /} ]] && lines+=("$text")
done <"$source_dir/README.md"
[[ ${#lines[@]} -gt 0 ]] || fail "the README has no \`\`\`sh block"

# Why a line is not run here, and what runs it instead; empty for a line that runs here.
not_run_here() {
  local command=${1%%#*}  # a line's comment may name another form of it
  command=${command%"${command##*[![:space:]]}"}
  case "$command" in
    "./run.sh") echo "builds the source tree's build/ (the build these lines follow) and starts build/mendrix, which the README's own build/mendrix lines run" ;;
    "./run.sh --web" | "./run.sh --web --port "*) echo "builds the web preset and serves it until stopped; the web preset's tests serve and play the page" ;;
    "cmake --preset package" | "cmake --build --preset package" | "cpack --preset package")
      grep -qF -- "$command " "$source_dir/tests/package_test.sh" &&
        echo "tests/package_test.sh (in ./test.sh) runs it" ;;
    "scripts/build-windows-deps.sh" | "cmake --preset windows" | "cmake --build --preset windows" | \
      "cpack --preset windows")
      grep -qF -- "$command " "$source_dir/tests/windows_test.sh" &&
        echo "tests/windows_test.sh (in ./test.sh) runs it, and tests the programs under Wine" ;;
    "sudo "*) echo "needs root; tests/package_test.sh installs the package into a scratch root" ;;
  esac
}

start_xvfb() {
  [[ -n $xvfb ]] && return 0
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.txt" &
  xvfb=$!
  for _ in $(seq 100); do
    [[ -s $scratch/display ]] && break
    sleep 0.1
  done
  [[ -s $scratch/display ]] || { cat "$scratch/xvfb.txt"; fail "Xvfb did not start"; return 1; }
  export DISPLAY=":$(head -n1 "$scratch/display")"
}

# A line that starts the show in a window: it must draw its first frame within 30 s and say
# nothing on standard error; then it is ended with SIGTERM, as a desktop would.
run_show_line() {
  local line=$1 trace="$scratch/trace.$2" err="$scratch/err.$2"
  start_xvfb || return
  MENDRIX_TRACE=$trace setsid bash -c "$line" >/dev/null 2>"$err" &
  local pid=$!
  local started=0
  for _ in $(seq 300); do
    grep -q " present" "$trace" 2>/dev/null && { started=1; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  sleep 0.5  # time for anything it would say after the first frame
  kill -TERM -- "-$pid" 2>/dev/null
  wait "$pid"
  [[ $started -eq 1 ]] || fail "'$line' drew no frame ($(tr '\n' ' ' <"$err"))"
  [[ ! -s $err ]] || fail "'$line' said on standard error: $(tr '\n' ' ' <"$err")"
  [[ $started -eq 1 && ! -s $err ]] && echo "ok: $line (the show started in its window)"
}

cd "$root" || exit 1
count=0
for line in "${lines[@]}"; do
  count=$((count + 1))
  if [[ -z $line ]]; then
    cd "$root" || exit 1
    continue
  fi
  why=$(not_run_here "$line")
  if [[ -n $why ]]; then
    echo "not run here: $line ($why)"
    continue
  fi
  if [[ $line =~ (^|[[:space:]/])build/mendrix([[:space:]]|$) && ! $line =~ --(help|version) ]]; then
    run_show_line "$line" "$count"
    continue
  fi
  # Run in this shell, so that a `cd` holds for the block's later lines.
  eval "$line" >"$scratch/out.$count" 2>&1
  status=$?
  if [[ $status -eq 0 ]]; then
    echo "ok: $line"
  else
    sed 's/^/  /' "$scratch/out.$count"
    fail "'$line' ended with status $status"
  fi
done

# What the lines are there to make.
cd "$root" || exit 1
for made in out/my-show/Mendrix.bsv out/my-show/quackbye.bsv out/board.png out/reveal.png out/tones.txt \
            out/show.wav out/show.mp4 "$HOME/.local/bin/mendrix"; do
  if grep -qF "$(basename "$made")" "$source_dir/README.md"; then
    [[ -s $made ]] || fail "the README's lines did not make $made"
  fi
done

# The board's shot shows the board: its first text row holds the grid's first number and
# the question, where the title screen has nothing.
if [[ -s out/board.png ]]; then
  colours=$(convert out/board.png -crop 640x16+0+0 +repage -format %k info:)
  [[ $colours -gt 1 ]] || fail "board.png shows no board (its first text row is empty: the title?)"
fi

# The examples write only into out/, which git ignores: nothing else is new at the root.
stray=$(find "$root" -mindepth 1 -maxdepth 1 -not -type l -not -name out -printf '%f ')
[[ -z $stray ]] || fail "the README's lines wrote $stray outside out/"

# The farewell made by the recipe sits in its own background: the colour most of its
# picture's edge shows on the screen is the screen's own colour around it.
if [[ -s out/my-show/quackbye.bsv ]]; then
  size=$(build/mendrix-picture info out/my-show/quackbye.bsv | sed -n 's/^size *\([0-9]*\) x \([0-9]*\).*/\1 \2/p')
  read -r w h <<<"$size"
  (cd out/my-show && ../../build/mendrix-sim --keys 6:Escape --shot 8:../farewell-shot.png --until 30 >/dev/null 2>&1)
  if [[ -n ${w:-} && -s out/farewell-shot.png ]]; then
    edge=$(convert out/farewell-shot.png \( -clone 0 -crop "${w}x1+235+100" \) \( -clone 0 -crop "1x${h}+235+100" -rotate 90 \) \
           -delete 0 +repage +append -format %c histogram:info:- | sort -rn | head -n1 | grep -o '#[0-9A-F]\{6\}')
    screen=$(convert out/farewell-shot.png -format '#%[hex:p{0,0}]' info:)
    [[ $edge == "$screen" ]] || fail "the recipe's farewell shows a box: its edge is $edge on a screen of $screen"
  else
    fail "no shot of the recipe's farewell (size '${size}')"
  fi
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures README line(s) do not work as written"
  exit 1
fi
echo "ok: every README line works as written from the repository root"

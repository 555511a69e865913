#!/usr/bin/env bash
# Takes the README's screenshot of the desktop program: a sample Work folder
# with one model (a crate) and its texture, the program started on the
# texture under a virtual X server, the crate opened from the models list,
# and the screen saved as a PNG once the program's window shows the crate.
# Usage: tools/screenshot.sh [output.png] [build folder]
#   (defaults: docs/desktop.png and build/screenshot)
# Needs xvfb, xauth, xdotool and imagemagick (tools/setup.sh installs them).
# A program that does not bring up its main window (no OpenGL 3.3, a start-up
# error and its dialog), or whose window does not show a frame it drew and
# then the crate opened within a minute each (BRINDLEMOOR_SCREENSHOT_WAIT
# seconds, when set), ends the script with exit code 1
# and the reason, and the picture already at the output stays as it was: the
# new one is written beside it and renamed into place only once everything
# succeeded, the program seen up as it was after the grab too.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-docs/desktop.png}
build=${2:-build/screenshot}
wait_seconds=${BRINDLEMOOR_SCREENSHOT_WAIT:-60}

if [ ! -x "$build/bin/Brindlemoor" ] || [ ! -x "$build/cli/brindlemoor_sample_texture" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRINDLEMOOR_TESTS=OFF -DBRINDLEMOOR_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target Brindlemoor brindlemoor_sample_texture
fi

work=$(mktemp -d)
program=$(mktemp -d)
cleanup() {
  [ -n "${grab:-}" ] && kill "$grab" 2>/dev/null || true
  # The program with what it started (its error dialog), all in its process
  # group: gone before the server, so that no dialog still on its way comes
  # up on a later server given the same display number.
  [ -n "${app:-}" ] && kill -- "-$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  # All gone before the script ends: no server left on its display, and no
  # grab that writes its temporary after it was removed.
  wait 2>/dev/null || true
  [ -n "${partial:-}" ] && rm -f "$partial"
  rm -rf "$work" "$program"
}
trap cleanup EXIT

# One little-endian 32-bit word of a BIN model. Written by the shell's own
# printf alone: a process for each byte makes the crate take minutes on a
# busy machine.
word() {
  local v=$(($1 & 0xffffffff)) bytes
  printf -v bytes '\\x%02x\\x%02x\\x%02x\\x%02x' \
    $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255))
  printf "$bytes"
}
# A texture record: opcode 13 and the name in a 16-byte field.
texture() {
  word 13
  word 0
  printf '%s' "$1"
  head -c $((16 - ${#1})) /dev/zero
}
# A lit textured quad over four vertices with its normal, the texture
# spread once over it (1.0 is 2^24 in the file).
quad() {
  local one=16777216
  word 24; word 4; word "$1"; word "$2"; word "$3"; word 0
  word "$4"; word 0; word 0
  word "$5"; word "$one"; word 0
  word "$6"; word "$one"; word "$one"
  word "$7"; word 0; word "$one"
}
# A 4 ft crate: unit scale, the eight corners (feet x 256), six faces.
crate() {
  word 20; word 65536
  word 2; word 0; word 8
  local i
  for i in 0 1 2 3 4 5 6 7; do
    word $(((i & 1) ? 512 : -512)); word $(((i & 2) ? 512 : -512)); word $(((i & 4) ? 512 : -512))
  done
  texture CRATE.PNG
  local p=65536 n=-65536
  quad "$p" 0 0 1 3 7 5
  quad "$n" 0 0 0 4 6 2
  quad 0 "$p" 0 2 6 7 3
  quad 0 "$n" 0 0 1 5 4
  quad 0 0 "$p" 4 5 7 6
  quad 0 0 "$n" 0 2 3 1
  word 0
}

mkdir -p "$work/Work/MODELS" "$work/Work/ART"
crate >"$work/Work/MODELS/CRATE.BIN"
"$build/cli/brindlemoor_sample_texture" "$work/Work/ART/CRATE.PNG"

# The program reads its settings beside itself: run a copy in a folder of
# its own, set to the sample Work folder and a window filling the screen.
cp "$build/bin/Brindlemoor" "$program/"
cat >"$program/Brindlemoor_settings.json" <<EOF
{
  "hideAtlasWarning": true,
  "textureSource": "work",
  "window": { "x": 0, "y": 0, "width": 1280, "height": 800, "maximized": false },
  "workFolder": "$work/Work"
}
EOF

# A server of our own on a display that no other one holds: Xvfb picks a
# free display and writes its number to a pipe once it takes connections, or
# ends, and the pipe with it, when it cannot start; the script waits for
# either, however long a busy machine takes. On its way Xvfb tries the
# displays that others hold, each with a "server already running": its
# messages are shown only when it did not start. -noreset: the server
# otherwise resets each time its last client leaves (an xdotool of the
# script, or the program before its dialog comes), and a client that
# connects during the reset fails with "cannot open display".
# The server lets in only the clients that show its cookie: the script's,
# through XAUTHORITY. A client of another run, meant for an earlier server
# of the same number (a dialog of a program that was ended), is turned away.
# The server takes every cookie of its file, whatever display it names.
export XAUTHORITY=$work/Xauthority
: >"$XAUTHORITY"
cookie=$(mcookie)
xauth -q add :0 . "$cookie"
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset -auth "$XAUTHORITY" \
  3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
number=
read -r number <"$work/display" || true
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "screenshot: the virtual X server did not start" >&2
  sed 's/^/  /' "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$number
xauth -q add "$DISPLAY" . "$cookie"

# The main window's title (kWindowTitle in app/version.h: the program's name
# and the project's version), as an exact pattern for xdotool.
version=$(sed -n 's/^project(Brindlemoor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
title="Hexrally Brindlemoor $version"
title_pattern="^${title//./\\.}\$"
# The title of the dialog that shows a start-up error.
error_dialog_pattern='^Hexrally Brindlemoor$'

# The program's standard error, where a start-up error comes as a line
# "Brindlemoor: <reason>".
errors=$work/errors
fail() {
  echo "screenshot: $1; no picture written" >&2
  if [ -s "$errors" ]; then
    echo "screenshot: the desktop program's standard error:" >&2
    sed 's/^/  /' "$errors" >&2
  fi
  exit 1
}

# Whether the program has started: 0 when its main window is up, 1 while it
# may still come, 2 when it never will (the reason in $why). The main window's
# id goes to $window. The program writes a start-up error before it shows its
# dialog or ends (right away when it cannot show the dialog): so the dialog
# and the end are looked for first and the error is read after them, and
# the error, which gives the reason, is told first.
started() {
  why=
  window=
  local dialog ended= error
  dialog=$(xdotool search --onlyvisible --name "$error_dialog_pattern" 2>/dev/null || true)
  kill -0 "$app" 2>/dev/null || ended=1
  error=$(grep -m 1 '^Brindlemoor: ' "$errors" || true)
  if [ -n "$error" ]; then
    why="the desktop program did not start: ${error#Brindlemoor: }"
    return 2
  fi
  if [ -n "$ended" ]; then
    why="the desktop program ended before the screenshot"
    return 2
  fi
  if [ -n "$dialog" ]; then
    why="the desktop program shows an error dialog"
    return 2
  fi
  window=$(xdotool search --onlyvisible --pid "$app" --name "$title_pattern" 2>/dev/null | head -n 1)
  [ -n "$window" ] || {
    why="the desktop program's main window \"$title\" is not up"
    return 1
  }
}

# The number of colours in a rectangle WxH+X+Y of the main window (empty
# when it cannot be read); with a second argument, followed by the colour
# of its first pixel, as 8-bit hex RRGGBB.
colours() {
  local format='%k'
  [ $# -eq 1 ] || format='%k %[hex:p{0,0}]'
  import -window "$window" -crop "$1" +repage -depth 8 -format "$format" info: 2>/dev/null || true
}

# Whether the main window shows a frame the program drew: a window shown
# before the program has drawn is all black.
drawn() {
  local count
  count=$(colours 1280x800+0+0)
  [[ "$count" =~ ^[0-9]+$ ]] && [ "$count" -gt 1 ]
}

# Whether the main window shows the crate opened in the 3D view: the view's
# background (the preview's clear colour 46, 46, 51) beside the crate, and
# more than that at the view's centre, where the crate stands. Before, the
# 2D view shows the normal map there.
crate_drawn() {
  local count
  [ "$(colours 180x100+420+80 background)" = "1 2E2E33" ] || return 1
  count=$(colours 60x60+804+199)
  [[ "$count" =~ ^[0-9]+$ ]] && [ "$count" -gt 1 ]
}

# Waits, up to $wait_seconds (start-up takes about a second), until the main
# window is up and `$1` holds for it (`$2` tells what is awaited, for the
# reason); a start-up error or the program's end stops the wait at once.
wait_for() {
  local deadline=$((SECONDS + wait_seconds)) state
  while :; do
    state=0
    started || state=$?
    if [ "$state" -eq 0 ]; then
      "$1" && return
      state=1
      why="the desktop program's main window \"$title\" $2"
    fi
    [ "$state" -eq 1 ] || fail "$why"
    [ "$SECONDS" -lt "$deadline" ] || fail "$why after $wait_seconds s"
    sleep 0.1
  done
}

# Between the steps the program must still be up as it started.
expect_started() {
  started || fail "$why"
}

# In a process group of its own (setsid does not fork here: a background
# child of the script leads no group), which the cleanup ends whole.
setsid "$program/Brindlemoor" "$work/Work/ART/CRATE.PNG" 2>"$errors" &
app=$!
wait_for drawn "shows nothing drawn"

# The crate's row in the models list of the controls column (the first row
# of the list box, below the Work folder line and the search field); a click
# opens it in the 3D view, a frame or two later.
xdotool mousemove 80 255 click 1
wait_for crate_drawn "does not show the crate opened"
# The picture goes to a temporary beside the output, with the permissions a
# new file gets, and is renamed over the output once the program is seen up
# after the grab too.
dir=$(dirname "$out")
mkdir -p "$dir"
partial=$(mktemp "$dir/.$(basename "$out").XXXXXX")
chmod "$(printf %o $((0666 & ~0$(umask))))" "$partial"
# The grab runs as a child of its own, so that a stop of the script ends it
# too and waits for it.
import -window root -resize 1024x640 -colors 256 "PNG8:$partial" &
grab=$!
wait "$grab" || fail "ImageMagick's import could not grab the screen"
grab=
expect_started
mv -T -f "$partial" "$out"
partial=
echo "screenshot: $out"

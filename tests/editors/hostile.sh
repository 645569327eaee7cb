#!/usr/bin/env bash
# Game folders the editors must survive: files that are pipes, huge, endless
# or links; each case opens within DRIVE_LIMIT seconds, says what it skipped
# or refused on screen, and leaves the file as it was.
# usage: hostile.sh EMBER WORKDIR
set -u
. "$(dirname "$0")/lib.sh"
fresh_editors '{ scale = 3, check_labels = true }'
DRIVE_LIMIT=60

# new_game NAME: a game from the starter in $WORK/NAME (the path in $GAME).
new_game() {
  GAME=$WORK/$1
  rm -rf "$GAME"; mkdir -p "$GAME"
  cp -r "$HERE/../../editors/starter/." "$GAME/"
}

# said_at_start TEXT...: steps checking that the message at start holds each TEXT.
said_at_start() {
  local a checks=""
  for a in "$@"; do checks="$checks and (ui.message() or ''):find('$a', 1, true) ~= nil"; done
  echo "{ 'wait', 2 }, { 'call', function() expect('said at start: $*', true $checks) end },"
}

# ---- pipes: never read (a reader would wait for a writer), named as skipped ----
for name in sounds.lua .ember-edit-recovery flags.txt sheet.png map.tmj script; do
  new_game "fifo_${name#.}"
  rm -f "$GAME/$name"; mkfifo "$GAME/$name"
  drive "$GAME" "$(said_at_start "$name" 'not a regular file')" || fail "$name as a pipe: the editors ended with status $?"
  expectations 1
  [ -p "$GAME/$name" ] || fail "$name as a pipe was replaced"
done

# ---- endless or huge Lua files: refused within the limits, named, kept as they were ----
# Each case: the file, how it is made (a command run in the game folder), what
# the message at start says.
MAX_KB=400000  # far below the gigabyte the cases would take, far above the editors' own
LOOP='local n = 0 while true do n = n + 1 end'
DOUBLE='local s = "x" for i = 1, 31 do s = s .. s end'
cases=(
  "sounds.lua|echo '$LOOP' > sounds.lua|runs too long"
  "sounds.lua|echo '$DOUBLE newsfx(0, { wave = \"sine\" })' > sounds.lua|too much memory"
  "sounds.lua|truncate -s 1G sounds.lua|larger than"
  "sounds.lua|ln -s /dev/zero sounds.lua|not a regular file"
  ".ember-edit-recovery|echo '$LOOP' > .ember-edit-recovery|runs too long"
  ".ember-edit-recovery|echo '$DOUBLE return { sprite = s }' > .ember-edit-recovery|too much memory"
  ".ember-edit-recovery|echo 'local s = (\"x\"):rep(10000) return { sprite = s:gsub(\".\", s) }' > .ember-edit-recovery|could not be read"
  ".ember-edit-recovery|truncate -s 1G .ember-edit-recovery|larger than"
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r name make says <<< "$c"
  n=$((n + 1))
  new_game "lua_$n"
  rm -f "$GAME/$name"
  (cd "$GAME" && eval "$make")
  ls -l "$GAME/$name" > "$WORK/before"; [ -L "$GAME/$name" ] || md5sum < "$GAME/$name" >> "$WORK/before"
  DRIVE_RSS=$WORK/rss drive "$GAME" "$(said_at_start "$name" "$says")" || fail "$make: the editors ended with status $?"
  expectations 1
  [ "$(tail -n 1 "$WORK/rss")" -lt $MAX_KB ] || fail "$make: the editors took $(tail -n 1 "$WORK/rss") KiB"
  ls -l "$GAME/$name" > "$WORK/after"; [ -L "$GAME/$name" ] || md5sum < "$GAME/$name" >> "$WORK/after"
  cmp -s "$WORK/before" "$WORK/after" || fail "$make: $name was changed"
done

# ---- writes outside the game folder: refused and said ----
# Each case: how the game is set up (run in its folder, $OUT beside it is the
# file that must not be written), the keys of the edit, the file saved.
OUT=$WORK/outside
SPRITE="{ 'key', 'h' }, { 'key', 'ctrl+s' },"
MAP="{ 'key', 'f2' }, { 'click', 60, 60 }, { 'key', 'ctrl+s' },"
SOUND="{ 'key', 'f3' }, { 'key', 'm' }, { 'key', 'ctrl+s' },"
EXPORT="{ 'key', 'f3' }, { 'key', 'e' },"
cases=(
  "sed -i 's|\"sheet.png\"|\"../outside/sheet.png\"|' script; cp sheet.png \$OUT/@$SPRITE@../outside/sheet.png"
  "sed -i 's|\"sheet.png\"|\"'\$OUT'/sheet.png\"|' script; cp sheet.png \$OUT/@$SPRITE@$OUT/sheet.png"
  "sed -i 's|\"map.tmj\"|\"../outside/map.tmj\"|' script; cp map.tmj \$OUT/@$MAP@../outside/map.tmj"
  "mv map.tmj \$OUT/; ln -s \$OUT/map.tmj map.tmj@$MAP@map.tmj"
  "echo 'newsfx(0, { wave = \"sine\" })' > \$OUT/sounds.lua; ln -s \$OUT/sounds.lua sounds.lua@$SOUND@sounds.lua"
  "mv flags.txt \$OUT/; ln -s \$OUT/flags.txt flags.txt@$SPRITE@flags.txt"
  "echo 'newsfx(0, { wave = \"sine\" })' > sounds.lua; rm -rf exports; ln -s \$OUT exports@$EXPORT@exports/sound0.wav"
)
for c in "${cases[@]}"; do
  IFS='@' read -r make keys saved <<< "$c"
  new_game out
  rm -rf "$OUT"; mkdir -p "$OUT"
  (cd "$GAME" && OUT=$OUT eval "$make")
  ls -lR "$OUT" > "$WORK/before"; md5sum "$OUT"/* >> "$WORK/before" 2> /dev/null
  drive "$GAME" "$keys { 'call', function() expect('refused and said: $saved', (ui.message() or ''):find('$saved', 1, true) ~= nil
    and ((ui.message() or ''):find('outside the game folder', 1, true) or (ui.message() or ''):find('Could not write', 1, true)) ~= nil) end }," ||
    fail "$make: the editors ended with status $?"
  expectations 1
  ls -lR "$OUT" > "$WORK/after"; md5sum "$OUT"/* >> "$WORK/after" 2> /dev/null
  cmp -s "$WORK/before" "$WORK/after" || { diff "$WORK/before" "$WORK/after"; fail "$make: a file outside the game folder was written"; }
done

# ---- the recovery file is kept until the maker answers or saves ----
new_game kept
drive "$GAME" "{ 'key', 'h' }, { 'wait', 60 }," || fail "the first session ended with status $?"
grep -q 'sprite' "$GAME/.ember-edit-recovery" || fail "the first session left no recovery"
cp "$GAME/.ember-edit-recovery" "$WORK/recovery"
drive "$GAME" "{ 'wait', 60 }, { 'call', function() expect('the offer is made', shown('Restore them?')) end }," ||
  fail "the second session ended with status $?"
expectations 1
cmp -s "$GAME/.ember-edit-recovery" "$WORK/recovery" || fail "quitting at the restore offer changed the recovery file"

# One editor per game folder: a lock holding a running editor's process id
# refuses a second one (the first one's recovery untouched); a stale lock (its
# process gone, or not a number) is taken over and removed at the end.
sleep 60 & live=$!
true & dead=$!; wait $dead
for c in "$live@refused" "$dead@opens" "junk@opens"; do
  IFS='@' read -r pid result <<< "$c"
  echo "$pid" > "$GAME/.ember-edit-lock"
  drive "$GAME" "{ 'wait', 2 }, { 'log', 'opened' }," 2> /dev/null; status=$?
  case $result in
    refused)
      [ $status = 2 ] && grep -q "open in another editor (process $pid)" "$WORK/out.txt" ||
        fail "lock of $pid: not refused (status $status): $(tail -n 2 "$WORK/out.txt")"
      [ "$(cat "$GAME/.ember-edit-lock")" = "$pid" ] || fail "lock of $pid: the lock was changed" ;;
    opens)
      [ $status = 0 ] && grep -q opened "$LOG" || fail "lock of $pid: the editors did not open (status $status)"
      [ -e "$GAME/.ember-edit-lock" ] && fail "lock of $pid: the lock was left behind" ;;
  esac
done
kill $live
cmp -s "$GAME/.ember-edit-recovery" "$WORK/recovery" || fail "the refused editors changed the recovery file"

# ---- Escape with unsaved edits asks first ----
# Each case: the keys, then whether the question is shown, then whether the
# editors quit (the mark after them is never logged).
ASKED="{ 'call', function() expect('asked', shown('quit without saving?')) end },"
NOT_ASKED="{ 'call', function() expect('not asked', not shown('quit without saving?')) end },"
cases=(
  "{ 'key', 'h' }, { 'key', 'escape' }, $ASKED { 'key', 'n' }, $NOT_ASKED@stays"
  "{ 'key', 'h' }, { 'key', 'escape' }, $ASKED { 'key', 'escape' }, $NOT_ASKED@stays"
  "{ 'key', 'h' }, { 'key', 'escape' }, $ASKED { 'key', 'y' },@quits"
  "{ 'key', 'escape' }, $NOT_ASKED { 'key', 'y' },@stays"
)
for c in "${cases[@]}"; do
  IFS='@' read -r keys result <<< "$c"
  new_game quit
  drive "$GAME" "$keys { 'wait', 2 }, { 'log', 'still open' }," || fail "$keys: the editors ended with status $?"
  expectations 1
  if [ "$result" = quits ]; then
    grep -q 'still open' "$LOG" && fail "$keys: the editors did not quit"
    grep -q 'Quit without saving' "$LOG" || fail "$keys: the quit was not logged"
  else
    grep -q 'still open' "$LOG" || fail "$keys: the editors quit"
  fi
done

# ---- flipped or turned tiles are never saved away ----
# Each case: how map.tmj is made (in the game folder), what Ctrl+S in the map
# editor says; a map with flips is left as it was.
FIXTURE=$HERE/../fixtures/map_tiled/base64.tmj
B64_FLIPPED=$(printf '\001\000\000\000\002\000\000\200%.0s' 1 2 3 4 5 6 7 | head -c 56 | cat - <(printf '\001\000\000\000') | base64 -w 0)
cases=(
  "sed -i '0,/^    0,/s//    2147483650,/' map.tmj@has flipped or turned tiles"
  "sed 's|\"data\": \"[^\"]*\"|\"data\": \"$B64_FLIPPED\"|' '$FIXTURE' > map.tmj@has flipped or turned tiles"
  "cp '$FIXTURE' map.tmj@Saved map.tmj."
  "true@Saved map.tmj."
)
for c in "${cases[@]}"; do
  IFS='@' read -r make says <<< "$c"
  new_game flips
  (cd "$GAME" && eval "$make")
  cp "$GAME/map.tmj" "$WORK/map_before"
  drive "$GAME" "{ 'key', 'f2' }, { 'click', 60, 60 }, { 'key', 'ctrl+s' },
    { 'call', function() expect('$says', (ui.message() or ''):find('$says', 1, true) ~= nil) end }," ||
    fail "$make: the editors ended with status $?"
  expectations 1
  case $says in
    Saved*) cmp -s "$GAME/map.tmj" "$WORK/map_before" && fail "$make: the map was not saved" ;;
    *) cmp -s "$GAME/map.tmj" "$WORK/map_before" || fail "$make: the map with flips was written over" ;;
  esac
done

# ---- a sheet too large to edit: said, not loaded, not saved over ----
# (a 32 KB PNG of 16384 x 16384 pixels)
new_game huge
cp "$HERE/../fixtures/editors_hostile/sheet_16384.png" "$GAME/sheet.png"
DRIVE_RSS=$WORK/rss drive "$GAME" "$(said_at_start 'sheet.png is 16384 x 16384' 'larger than the 1024 x 1024')
  { 'key', 'h' }, { 'key', 'ctrl+s' },
  { 'call', function() expect('saving refused', (ui.message() or ''):find('sheet.png', 1, true) ~= nil and not ui.message():find('Saved', 1, true)) end }," ||
  fail "the huge sheet: the editors ended with status $?"
expectations 2
[ "$(tail -n 1 "$WORK/rss")" -lt $MAX_KB ] || fail "the huge sheet: the editors took $(tail -n 1 "$WORK/rss") KiB"
cmp -s "$GAME/sheet.png" "$HERE/../fixtures/editors_hostile/sheet_16384.png" || fail "the huge sheet was written over"

echo ok

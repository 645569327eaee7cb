# copy_game EXAMPLE_DIR DEST: copies an example game's files into DEST. In a
# git checkout only the files git keeps or would keep are copied
# (examples/.gitignore names what games write when they run), so a score saved
# while playing never changes a test.
copy_game() {
  local example=$1 dest=$2 files
  if files=$(git -C "$example" ls-files --cached --others --exclude-standard . 2>/dev/null) && [ -n "$files" ]; then
    (cd "$example" && printf '%s\n' "$files" | while IFS= read -r f; do
       [ -f "$f" ] && mkdir -p "$dest/$(dirname "$f")" && cp "$f" "$dest/$f"
     done)
  else
    cp -r "$example/." "$dest/"
    rm -f "$dest/log.txt"
  fi
}

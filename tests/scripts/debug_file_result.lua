-- frames: 1
-- log: Successfully wrote 'save.txt'.
-- log: ERR Could not create file 'no/such/folder/save.txt'.
-- log: ERR Could not create file '.'.
-- log: test passed
-- A write answers whether it was stored, and why not; the log lines are the
-- ones every write has always given.
function _init()
  assert(file("save.txt", "level 3") == true, "a write that is stored answers true")
  assert(file("save.txt") == "level 3", "and reads back")
  local cases = {
    {"no/such/folder/save.txt", "No such file or directory"},
    {".", "not a regular file"},
  }
  for _, c in ipairs(cases) do
    local ok, why = file(c[1], "x")
    assert(ok == false, c[1] .. ": a failed write answers false")
    assert(why == c[2], c[1] .. ": the reason is '" .. tostring(why) .. "'")
  end
  assert(file("save.txt") == "level 3", "a failed write leaves other files alone")
  log("test passed")
end

-- frames: 1
-- log: wide chunk checked
-- nolog: ABORT
-- Chunks of 2 GiB and more report their size, used extent and free bytes
-- unwrapped. The chunk's bytes are never touched, so it costs address space
-- only; a machine that refuses the allocation skips the check.
local GiB = 1024 * 1024 * 1024
if newchk(3 * GiB, "wide") then
  local name, size, used, free = chkinfo()
  assert(name == "wide" and size == 3 * GiB and used == 0 and free == 3 * GiB,
         "empty 3 GiB chunk: " .. size .. " " .. used .. " " .. free)
  -- a surface past the 2 GiB mark: used and free stay exact
  assert(newsrf(65536, 40000, "far") == "far", "a 2.4 GiB surface fits")
  name, size, used, free = chkinfo()
  assert(used == 65536 * 40000 and free == 3 * GiB - 65536 * 40000,
         "used past 2 GiB: " .. used .. " " .. free)
  delchk("wide")
end
-- the largest size a script can ask for is 2^32 - 1, never negative
if newchk(-1, "max") then
  local _, size = chkinfo()
  assert(size == 4294967295, "newchk(-1) size " .. size)
  delchk("max")
end
log("wide chunk checked")

-- An empty game with no frame limit: the cost of a whole frame. At the end it
-- reports its peak resident memory.
function _init() fpslimit(0) end
function _shutdown()
  local f = io.open("/proc/self/status")
  if f then
    local hwm = f:read("*a"):match("VmHWM:%s*(%d+)")
    f:close()
    log("BENCH peak_rss_kb " .. hwm)
  end
end

-- args: --dev
-- log: sandboxed: 3
-- log: ERR script ran for more than 2 s without returning
-- A chunk run by editrun under its own limits leaves the development loop's
-- time limit in place: an endless callback afterwards is still stopped.
function _init()
  local ok, result = editrun("return 1 + 2", "sum", {}, 1000, 1024)
  log("sandboxed: " .. tostring(ok and result))
end
function _update() local n = 0 while true do n = n + 1 end end

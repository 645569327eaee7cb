-- args: --dev
-- log: ERR script ran for more than 2 s without returning
-- log: stack traceback:
-- log: script:15: in function 'spin'
-- log: script:17: in function 'dive'
-- log: 	...
-- log: script:17: in function 'dive'
-- log: script:19: in function <script:19>
-- nolog: main chunk
-- In the development loop a callback that never returns is stopped by the
-- count hook, under either interpreter. The error keeps the stack where the
-- script ran, its deep middle left out.

-- spin runs 32 calls deep, more than a traceback shows.
function spin() local n = 0 while true do n = n + 1 end end
function dive(depth)
  if depth == 0 then spin() else dive(depth - 1) end
end
function _update() dive(30) end

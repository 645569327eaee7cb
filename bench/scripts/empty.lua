-- An empty game with no frame limit: the cost of a whole frame.
function _init() fpslimit(0) end

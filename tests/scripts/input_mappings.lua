-- fixture: ctrlr_db
-- log: Loaded 1 controller mappings from gamecontrollerdb.txt.
-- log: Input system initialized.
-- nolog: ABORT
-- Controller mappings are read from the game's folder before the devices are
-- opened; only the lines for this platform count.
function _update() end

-- frames: 2
-- log: Created new memory chunk '_ember_'.
-- log: Created new memory chunk 'scratch'.
-- log: There already exists a memory chunk with the name 'scratch'.
-- log: Attempt to use inexistant chunk 'nowhere'.
-- log: The '_ember_' chunk may only be freed internally, from shutting down.
-- log: Deleted memory chunk 'src'.
-- log: Deleted memory chunk 'scratch'.
-- log: Could not delete inexistant chunk 'scratch'.
-- log: memory script done
-- log: Initiating shutdown.
-- log: Deleted memory chunk '_ember_'.
-- nolog: ABORT
-- A game creates, switches, resizes and deletes chunks and uses every memory
-- global on them.
local name, size, used, free = chkinfo()
assert(name == "_ember_" and size == 163840, "the reserved chunk is current at start")
assert(used + free == size, "free is size - used")

-- creating and switching
assert(newchk(64, "scratch") == true, "newchk")
name, size, used, free = chkinfo()
assert(name == "scratch" and size == 64 and used == 0 and free == 64, "a new chunk is current and empty")
assert(newchk(8, "scratch") == false, "a name in use is refused")
chunk("nowhere")
assert(chkinfo() == "scratch", "an unknown name keeps the current chunk")
chunk("_ember_")
assert(chkinfo() == "_ember_", "switch")
chunk("scratch")

-- single values
wipe(7)
assert(peek(0) == 7 and peek(63) == 7, "wipe(v)")
wipe()
assert(peek(0) == 0 and peek(63) == 0, "wipe() clears to 0")
poke(0, 0x1FF)
poke2(1, 0xFFFF)
poke(3, 255)
assert(peek(0) == 255, "poke keeps the low 8 bits")
assert(peek4(0) == -1, "peek4 of FF FF FF FF is -1")
poke4(4, 0x11223344)
assert(peek(4) == 0x44 and peek2(6) == 0x1122, "little-endian")
assert(peek4(4) == 0x11223344, "peek4")
poke2(8, 0x12345)
assert(peek2(8) == 0x2345 and peek(10) == 0, "poke2 keeps the low 16 bits")
poke4(60, -2)
assert(peek4(60) == -2 and peek(63) == 255, "poke4 at the last whole word")
poke4(61, 0)
assert(peek(63) == 255, "poke4 past the end stores nothing")
assert(peek(64) == 0 and peek2(63) == 0 and peek4(61) == 0, "reads past the end give 0")

-- blocks and hex text
wipe()
write(0, "0aFF10")
assert(read(0, 3) == "0AFF10", "byte form")
assert(read(0, 3, true) == "AF0", "nibble form")
assert(read(0, 3, nil) == "0AFF10", "an explicit nil flag is false")
assert(read(0, 3, 0) == "AF0", "0 is a true flag")
assert(read(62, 10) == "0000" and read(64, 1) == "", "read stops at the end")
write(0, "ABC", true)
assert(peek(0) == 10 and peek(1) == 11 and peek(2) == 12, "nibble write")
for i = 0, 15 do poke(i, i + 1) end
memcpy(1, 0, 10)
assert(read(0, 12) == "010102030405060708090A0C", "memcpy is overlap-safe")
memset(62, 100, 9)
assert(peek(61) == 0 and peek(62) == 9 and peek(63) == 9, "memset cuts at the end")

-- resizing
assert(modchk(128) == true, "grow")
name, size = chkinfo()
assert(size == 128 and peek(62) == 9, "growth keeps the bytes")
poke(127, 5)
assert(peek(127) == 5, "new bytes are usable")
assert(modchk(16) == true, "shrink")
assert(peek(20) == 0 and select(2, chkinfo()) == 16, "shrunk")

-- copying between chunks
assert(newchk(4, "src"))
write(0, "DEADBEEF")
chunk("scratch")
transfer(2, "src", 1, 100)
assert(read(0, 6) == "0101ADBEEF05", "transfer cuts at the source's end")
transfer(0, "ghost", 0, 4)
assert(read(0, 2) == "0101", "an unknown source does nothing")

-- deleting
delchk("_ember_")
chunk("_ember_")
assert(chkinfo() == "_ember_", "the reserved chunk stays")
delchk("src")
chunk("scratch")
delchk("scratch")
name = chkinfo()
assert(name ~= "scratch" and name ~= "", "deleting the current chunk selects another")
delchk("scratch")

-- an empty chunk stays usable
assert(newchk(16, "tiny"))
assert(modchk(0) == true, "resize to 0")
assert(peek(0) == 0 and read(0, 1) == "", "nothing to read")
assert(modchk(4) == true)
poke(3, 42)
assert(peek(3) == 42, "usable again")
delchk("tiny")
log("memory script done")

// Tile maps and sprite flags. A map is an ordinary surface whose bytes are
// sprite numbers, one per cell (0: empty), drawn cell by cell through spr with
// the sheet's grid cell size. Each spritesheet carries eight flags per sprite
// number. Maps can also be read from the Tiled editor's JSON files.
#pragma once
#include "ember/gfx.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ember::gfx {

// ---- tile maps -----------------------------------------------------------------------
// Selects the registered surface `name` as the current map.
void tilemap(std::string name);
// Name of the current map; "" when there is none (or it was deleted).
std::string tilemap();

// Draws cw x ch cells of the current map from cell (cx, cy) with the top-left
// of that cell at (x, y). Cells outside the map and cells holding 0 are empty.
// Only the cells that can reach the clip rectangle are visited.
void map(int cx, int cy, int x, int y, int cw, int ch);
// The same, drawing only cells whose sprite shares a flag with mask.
void map(int cx, int cy, int x, int y, int cw, int ch, uint8_t mask);
void map();  // the whole map at (0, 0)

// One cell of the current map; outside the map mget gives 0, mset does nothing.
uint8_t mget(int cx, int cy);
void mset(int cx, int cy, uint8_t n);

// Creates the map surface `name` from tile layer `layer` (by name, or when
// empty the first one) of a Tiled JSON map. Returns name, or "" with one
// error line and nothing created.
std::string newmap(std::string name, std::string file, std::string layer = "");
// The same with the layer by its position among the tile layers, from 1.
std::string newmap(std::string name, std::string file, unsigned int layer);

// ---- sprite flags --------------------------------------------------------------------
// Flags of sprite n (0 ... 255) of the selected spritesheet. They belong to
// the sheet and go away with it. Without a sheet, or n past 255, fget gives 0
// and fset does nothing.
uint8_t fget(unsigned int n);
bool fget(unsigned int n, unsigned int f);  // flag f (0 ... 7)
void fset(unsigned int n, uint8_t v);
void fset(unsigned int n, unsigned int f, bool v);
// The sheet's flags as text: two upper-case hex digits per sprite number,
// 0 to 255 (512 digits). expflags gives "" without a sheet.
std::string expflags();
// Loads that text: sprite i takes the pair at 2i, sprites past the text get 0.
// Anything but hex digits, an odd count or more than 512 digits is refused
// (false, one error line, flags unchanged).
bool impflags(std::string text);

// ---- Tiled reader ----------------------------------------------------------------------
// The cells of one tile layer of a Tiled JSON map, as sprite numbers.
struct tiled_layer_t {
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> cells;  // w * h, row by row
    bool flipped = false;        // some tile had flip bits, dropped
};
// Parses text (the file's content). layer_name, when not empty, picks the
// layer by name, else layer_index (from 1) among the tile layers. False with
// the reason in `error`; nothing beyond the layer's real data is allocated.
bool _read_tiled(const std::string& text, const std::string& layer_name, unsigned int layer_index,
                 tiled_layer_t& out, std::string& error);

// Largest map a Tiled file may describe, in cells.
constexpr uint64_t __max_map_cells = 1u << 24;

} // namespace ember::gfx

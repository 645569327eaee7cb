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

// What mapinfo tells of a Tiled JSON map.
struct map_info_t {
    uint32_t w = 0, h = 0;                // map size in cells
    uint64_t tilew = 0, tileh = 0;        // cell size in pixels
    std::vector<std::string> layers;      // top-level tile layers' names, in file order
    bool has_tileset = false;             // the first tileset is inline and names its image
    std::string tileset;                  // that image, as written
    uint64_t firstgid = 1;                // the first tileset's
};
// Reads the outline of a Tiled JSON map newmap could read from. False with
// one error line.
bool mapinfo(const std::string& file, map_info_t& out);

// One tile layer for savemap: its name in the file and the map surface
// holding its cells.
struct map_layer_t {
    std::string name, map;
};
// What a new file's tileset says; 0 cell sizes mean the sprite grid's.
struct map_options_t {
    std::string tileset = "sheet.png";
    uint32_t tilew = 0, tileh = 0;
    uint32_t sheetw = 128, sheeth = 128;
};
// Writes the map surfaces (all the same size) as the tile layers of a Tiled
// JSON map, replacing the file whole. An existing map keeps everything but its
// top-level tile layers and size; the options shape only a new file's
// tileset. A file that exists but is no map mapinfo reads is never touched.
// False with one error line.
bool savemap(const std::string& file, const std::vector<map_layer_t>& layers, const map_options_t& options = {});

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

// The outline mapinfo reads from a file's text. False with the reason.
bool _tiled_info(const std::string& text, map_info_t& out, std::string& error);

// One tile layer to write: its name and w * h sprite numbers, row by row.
struct tiled_cells_t {
    std::string name;
    const uint8_t* cells = nullptr;
};
// The text of a Tiled JSON map with these layers of w x h cells: the map in
// `existing` (its text, or null for a new file) with its top-level tile layers
// replaced, or a new map with the options' tileset. False with the reason.
bool _write_tiled(const std::string* existing, const std::vector<tiled_cells_t>& layers, uint32_t w, uint32_t h,
                  const map_options_t& options, std::string& out, std::string& error);

// Largest map a Tiled file may describe, in cells.
constexpr uint64_t __max_map_cells = 1u << 24;

} // namespace ember::gfx

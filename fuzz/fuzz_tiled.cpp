// Tiled map reader: any text must be refused with a reason, or give a layer
// whose cells fill its width x height; a map made from it through newmap
// holds the same cells and draws through map without reaching past them. A
// map whose outline reads, saved over with a tile layer of our own, reads back
// with that layer's cells and the same first tileset.
#include "fuzz_common.h"

#include "ember/map.h"
#include "ember/gfx_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ember;
    fuzz::start_engine();
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The first tile layer, and one picked by name.
    gfx::tiled_layer_t layer;
    std::string error;
    const bool ok = gfx::_read_tiled(text, "", 1, layer, error);
    FUZZ_CHECK(ok == error.empty());
    if (ok) {
        FUZZ_CHECK(layer.w > 0 && layer.h > 0);
        FUZZ_CHECK((uint64_t)layer.w * layer.h == layer.cells.size());
        FUZZ_CHECK(layer.cells.size() <= gfx::__max_map_cells);
    } else {
        FUZZ_CHECK(layer.cells.empty());
    }
    gfx::tiled_layer_t named;
    std::string named_error;
    FUZZ_CHECK(gfx::_read_tiled(text, "l", 1, named, named_error) == named_error.empty());

    gfx::map_info_t info;
    std::string info_error;
    const bool outlined = gfx::_tiled_info(text, info, info_error);
    FUZZ_CHECK(outlined == info_error.empty());
    if (outlined) {
        FUZZ_CHECK(info.w > 0 && info.h > 0 && (uint64_t)info.w * info.h <= gfx::__max_map_cells);
        const std::vector<uint8_t> cells = {0, 1, 255, 7, 0, 3};
        std::string saved, save_error;
        if (gfx::_write_tiled(&text, {{"l", cells.data()}}, 3, 2, {}, saved, save_error)) {
            gfx::map_info_t again;
            std::string again_error;
            FUZZ_CHECK(gfx::_tiled_info(saved, again, again_error));
            FUZZ_CHECK(again.w == 3 && again.h == 2 && again.layers == std::vector<std::string>{"l"});
            FUZZ_CHECK(again.firstgid == info.firstgid && again.tileset == info.tileset);
            gfx::tiled_layer_t back;
            FUZZ_CHECK(gfx::_read_tiled(saved, "l", 1, back, again_error) && back.cells == cells);
        }
    }

    // Through the file loader into a chunk of exactly the map's size.
    const std::string path = fuzz::input_file("tiled");
    if (!ok || !fuzz::write_input(path, data, size)) return 0;
    fuzz::scratch_chunk("fuzz_map", 0);
    const bool made = gfx::newmap("fz", path) == "fz";
    std::remove(path.c_str());
    FUZZ_CHECK(made);
    const gfx::surface_t* m = gfx::__surfaces.at("fz");
    FUZZ_CHECK(m->w == layer.w && m->h == layer.h);
    for (size_t i = 0; i < layer.cells.size(); i++) FUZZ_CHECK((*m->ptr)[i] == layer.cells[i]);

    gfx::target();
    gfx::clip();
    gfx::spritesheet("sheet");
    gfx::tilemap("fz");
    gfx::map();
    gfx::camera(-13, 7);
    gfx::map(-3, -2, 5, -9, (int)std::min<uint32_t>(m->w, 1u << 20) + 5, 40, 0x81);
    gfx::camera();
    gfx::mset((int)m->w - 1, (int)m->h - 1, 4);
    FUZZ_CHECK(gfx::mget((int)m->w - 1, (int)m->h - 1) == 4 && gfx::mget((int)m->w, 0) == 0);
    gfx::delsrf("fz");
    fuzz::drop_chunk("fuzz_map");
    return 0;
}

#include "pack_web.h"

#include "pack.h"

#include "ember/platform.h"

#include <zip.h>  // minizip

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace ember::pack {

// ---- module state ---------------------------------------------------------------------

// The web engine's files, copied as they are; index.html is the page's template.
static const char* const __engine_files[] = {"ember.js", "ember.wasm", "index.html"};

// What the page's template says where the game's name, its title and the
// icon's link go.
static const char __name_mark[] = "{{NAME}}";
static const char __title_mark[] = "{{TITLE}}";
static const char __icon_mark[] = "{{ICON}}";
static const char __icon_link[] = "<link rel=\"icon\" href=\"icon.png\">";
static const char __touch_mark[] = "{{TOUCH}}";
static const char __touch_labels_mark[] = "{{TOUCH_LABELS}}";
static const char __manifest_mark[] = "{{MANIFEST}}";
static const char __manifest_link[] = "<link rel=\"manifest\" href=\"manifest.webmanifest\">";

// The page's worker: keeps the package's files so that the game starts with
// no network. The network comes first (a changed package is played at once),
// the copy when the network fails or keeps silent; the packer writes the
// package's version into VERSION, so a new package is a new worker, which
// drops the copy of the one before.
static const char __worker[] = R"(// Ember's offline copy of this game's page.
'use strict';
var VERSION = '{{VERSION}}';
var FILES = [{{FILES}}];
var PREFIX = 'ember ' + self.registration.scope + ' ';
var CACHE = PREFIX + VERSION;
var WAIT = 5000;  // milliseconds the network has to answer when there is a copy

self.addEventListener('install', function (e) {
  e.waitUntil(caches.open(CACHE).then(function (cache) {
    return Promise.all(FILES.map(function (file) {
      return fetch(file, {cache: 'reload'}).then(function (r) { if (r.ok) return cache.put(file, r); });
    }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (e) {
  e.waitUntil(caches.keys().then(function (keys) {
    return Promise.all(keys.filter(function (k) { return k.indexOf(PREFIX) === 0 && k !== CACHE; })
      .map(function (k) { return caches.delete(k); }));
  }).then(function () { return self.clients.claim(); }));
});

// The package's file a request asks for ('' for none).
function fileOf(request) {
  var url = new URL(request.url);
  if (request.method !== 'GET' || url.href.indexOf(self.registration.scope) !== 0) return '';
  var file = url.pathname.slice(new URL(self.registration.scope).pathname.length) || 'index.html';
  return FILES.indexOf(file) >= 0 ? file : '';
}

self.addEventListener('fetch', function (e) {
  var file = fileOf(e.request);
  if (!file) return;
  e.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(file).then(function (copy) {
      var fresh = fetch(e.request).then(function (r) {
        if (r.ok) cache.put(file, r.clone());
        return r;
      });
      if (!copy) return fresh;
      var late = new Promise(function (resolve) { setTimeout(function () { resolve(copy); }, WAIT); });
      return Promise.race([fresh.catch(function () { return copy; }), late]);
    });
  }));
});
)";

static std::string _html_escape(const std::string& text);
static std::string _replace_all(std::string text, const std::string& mark, const std::string& with);
static std::string _lower(std::string text);
static std::string _name_list(const std::vector<std::string>& names);
static void _warn_web_limits(const fs::path& game);
static bool _write_tar(const fs::path& files, const fs::path& tar);
static std::string _manifest(const game_info_t& info, unsigned icon_w, unsigned icon_h);
static std::string _json_text(const std::string& text);
static uint64_t _version(const fs::path& dir, const std::vector<std::string>& names, uint64_t hash);
static uint64_t _game_version(const fs::path& files);

// ---- packing --------------------------------------------------------------------------

int pack_web(const std::string& game_dir, const std::string& out_dir) {
    std::error_code ec;
    const fs::path game = _game_folder(game_dir);
    if (game.empty()) return 1;
    std::string engine_dir;
    if (!_find_prebuilt("EMBER_WEB_DIR", "build-web", {std::begin(__engine_files), std::end(__engine_files)}, "web",
                        &engine_dir)) {
        return 1;
    }
    const fs::path engine = engine_dir;
    const fs::path out = _out_folder(out_dir);
    if (out.empty()) return 1;
    const game_info_t info = read_game_info(game.string(), game.filename().string(), true);
    for (const std::string& note : info.notes) _warn(note);
    const std::string name = info.name + "-web";
    const fs::path root = out / name;
    const fs::path zip = out / (name + ".zip");
    if (fs::exists(fs::symlink_status(root, ec)) &&
        !(fs::is_regular_file(root / "game.tar", ec) && fs::is_regular_file(root / "index.html", ec))) {
        _error("'" + root.string() + "' is in the way and is not a web package; remove it or pack elsewhere.");
        return 1;
    }

    // The page is built beside its final folder and moved there when
    // complete; the game's files are gathered in a folder of their own for
    // tar. Both names hold ".tmp~", which the game's copy skips, so packing
    // into the game folder itself never copies them into themselves.
    const fs::path stage = out / ("." + name + ".tmp~");
    const fs::path files = out / ("." + name + "-game.tmp~");
    fs::remove_all(stage, ec);
    fs::remove_all(files, ec);
    if (!fs::create_directories(stage, ec)) {
        _error("cannot write in '" + out.string() + "'.");
        return 1;
    }
    auto fail = [&](const std::string& message) {
        _error(message);
        fs::remove_all(stage, ec);
        fs::remove_all(files, ec);
        return 1;
    };

    for (const char* file : {"ember.js", "ember.wasm"}) {
        if (!fs::copy_file(engine / file, stage / file, ec)) {
            return fail("cannot copy '" + (engine / file).string() + "': " + ec.message());
        }
        fs::permissions(stage / file, fs::perms(0644), ec);
    }

    // The icon, whatever its name, as icon.png, when the desktop could use it.
    bool icon = false;
    unsigned w = 0, h = 0;
    if (!info.icon.empty()) {
        std::vector<unsigned char> rgba;
        std::string why;
        if (!_read_icon((game / info.icon).string(), &rgba, &w, &h, &why)) {
            _warn("'" + info.icon + "' cannot be the page's icon: " + why + " The page has none.");
        } else if (!fs::copy_file(game / info.icon, stage / "icon.png", ec)) {
            return fail("cannot copy the icon '" + info.icon + "': " + ec.message());
        } else {
            fs::permissions(stage / "icon.png", fs::perms(0644), ec);
            icon = true;
        }
    }

    std::string page;
    if (platform::read_file((engine / "index.html").string(), page, false) != platform::read_t::ok) {
        return fail("cannot read the page template '" + (engine / "index.html").string() + "'.");
    }
    // The title last, so that no mark inside it is filled in.
    page = _replace_all(page, __name_mark, info.name);
    page = _replace_all(page, __icon_mark, icon ? __icon_link : "");
    page = _replace_all(page, __manifest_mark, __manifest_link);
    page = _replace_all(page, __touch_mark, _html_escape(info.touch));
    page = _replace_all(page, __touch_labels_mark, _html_escape(info.touch_labels));
    page = _replace_all(page, __title_mark, _html_escape(info.title));
    const fs::path index = stage / "index.html";
    if (platform::replace_file(index.string(), page.data(), page.size(), false) != platform::write_t::ok) {
        return fail("cannot write '" + index.string() + "'.");
    }

    if (!_copy_game(game.string(), files.string(), out.string())) return fail("cannot copy the game's files.");
    _warn_web_limits(files);
    if (!_write_tar(files, stage / "game.tar")) return fail("tar could not write the game's archive.");
    const uint64_t game_version = _game_version(files);
    fs::remove_all(files, ec);

    // The manifest (to be added to a home screen) and the worker that keeps
    // every file of the package, this version of it, for playing offline.
    const std::string manifest = _manifest(info, icon ? w : 0, h);
    if (platform::replace_file((stage / "manifest.webmanifest").string(), manifest.data(), manifest.size(), false) !=
        platform::write_t::ok) {
        return fail("cannot write the page's manifest.");
    }
    std::vector<std::string> names = {"index.html", "ember.js", "ember.wasm", "game.tar", "manifest.webmanifest"};
    if (icon) names.push_back("icon.png");
    char version[17];
    std::vector<std::string> page_files = names;
    page_files.erase(std::find(page_files.begin(), page_files.end(), "game.tar"));
    std::snprintf(version, sizeof version, "%016llx", (unsigned long long)_version(stage, page_files, game_version));
    std::string files_list;
    for (const std::string& n : names) files_list += (files_list.empty() ? "'" : ", '") + n + "'";
    const std::string worker =
        _replace_all(_replace_all(__worker, "{{VERSION}}", version), "{{FILES}}", files_list);
    if (platform::replace_file((stage / "sw.js").string(), worker.data(), worker.size(), false) !=
        platform::write_t::ok) {
        return fail("cannot write the page's worker.");
    }
    names.push_back("sw.js");

    fs::remove_all(root, ec);
    fs::rename(stage, root, ec);
    if (ec) return fail("cannot move the page to '" + root.string() + "': " + ec.message());

    std::string why;
    if (!_write_zip(zip.string(), root.string(), names, "", &why)) {
        _error("cannot write the zip '" + zip.string() + "': " + why);
        return 1;
    }
    const uintmax_t size = fs::file_size(zip, ec);
    std::printf("Packed '%s' for the web: %s/ and %s (%.1f MB)\n", info.title.c_str(), root.string().c_str(),
                zip.string().c_str(), ec ? 0.0 : size / 1e6);
    return 0;
}

// ---- internals --------------------------------------------------------------------------

bool _find_prebuilt(const char* env, const char* folder, const std::vector<std::string>& files,
                    const char* make_target, std::string* dir) {
    std::error_code ec;
    const std::string list = _name_list(files);
    const char* named = std::getenv(env);
    if (named && *named) {
        for (const std::string& file : files) {
            if (!fs::is_regular_file(fs::path(named) / file, ec)) {
                _error(std::string(env) + " names '" + named + "', which has no " + file + " (it must hold " + list +
                       ").");
                return false;
            }
        }
        *dir = named;
        return true;
    }
    std::string hint = std::string("run `make ") + make_target + "` in the Ember source tree";
#ifdef EMBER_SOURCE_DIR
    const fs::path built = fs::path(EMBER_SOURCE_DIR) / folder;
    if (std::all_of(files.begin(), files.end(), [&](const std::string& f) { return fs::is_regular_file(built / f, ec); })) {
        *dir = built.string();
        return true;
    }
    hint += " (" EMBER_SOURCE_DIR ")";
#else
    (void)folder;
#endif
    _error(std::string("no ") + make_target + " engine found: " + hint + " or set " + env + " to a folder holding " +
           list + ".");
    return false;
}

static std::string _html_escape(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

static std::string _replace_all(std::string text, const std::string& mark, const std::string& with) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size())) {
        text.replace(at, mark.size(), with);
    }
    return text;
}

static std::string _lower(std::string text) {
    for (char& c : text) c = (char)std::tolower((unsigned char)c);
    return text;
}

// 'a', 'b', 'c' and 2 more.
static std::string _name_list(const std::vector<std::string>& names) {
    std::string list;
    const size_t shown = std::min<size_t>(names.size(), 3);
    for (size_t i = 0; i < shown; i++) list += (i ? ", '" : "'") + names[i] + "'";
    if (names.size() > shown) list += " and " + std::to_string(names.size() - shown) + " more";
    return list;
}

// One warning for each thing the game does that the browser build cannot:
// MIDI music (no sound fonts there) and extra windows (a page has one canvas).
static void _warn_web_limits(const fs::path& game) {
    std::vector<std::string> midi, windows;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(game, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string relative = it->path().lexically_relative(game).generic_string();
        const std::string extension = _lower(it->path().extension().string());
        if (extension == ".mid" || extension == ".midi") midi.push_back(relative);
        if (relative != "script" && extension != ".lua") continue;
        std::string text;
        if (platform::read_file(it->path().string(), text, false) == platform::read_t::ok &&
            text.find("newwin") != std::string::npos) {
            windows.push_back(relative);
        }
    }
    std::sort(midi.begin(), midi.end());
    std::sort(windows.begin(), windows.end());
    if (!midi.empty()) {
        _warn("the browser build has no MIDI sound fonts: " + _name_list(midi) + " will not play.");
    }
    if (!windows.empty()) {
        _warn(_name_list(windows) + " use" + (windows.size() == 1 ? "s" : "") +
              " newwin: a browser page has one canvas, newwin opens no window there.");
    }
}

// The files below the folder files as a POSIX (pax) tar archive at tar, their
// paths relative to that folder, owned by nobody in particular: names of any
// length, and the folder given to tar as one argument however many files it
// holds. The archive is written into a file made fresh and renamed when whole.
static bool _write_tar(const fs::path& files, const fs::path& tar) {
    std::error_code ec;
    if (fs::is_empty(files, ec) || ec) return false;
    const std::vector<std::string> args = {
        "tar", "--format=pax", "--pax-option=delete=atime,delete=ctime,delete=mtime", "--sort=name", "--owner=0",
        "--group=0", "--numeric-owner", "-c", "-f", "-", "-C", files.string(), "."};
    const fs::path partial = tar.string() + ".partial~";
    fs::remove(partial, ec);
    FILE* into = platform::create_new(partial.string());
    if (!into) return false;
    const int status = platform::run_program_into(args, into, false);
    const bool closed = std::fclose(into) == 0;
    if (status == 0 && closed) fs::rename(partial, tar, ec);
    if (status != 0 || !closed || ec) {
        fs::remove(partial, ec);
        return false;
    }
    return true;
}

// The web app manifest: the title and name, the icon, a page that fills the screen.
static std::string _manifest(const game_info_t& info, unsigned icon_w, unsigned icon_h) {
    std::string json = "{\n  \"name\": " + _json_text(info.title) + ",\n  \"short_name\": " + _json_text(info.name) +
                       ",\n  \"start_url\": \"./index.html\",\n  \"scope\": \"./\",\n  \"display\": \"fullscreen\",\n"
                       "  \"orientation\": \"any\",\n  \"background_color\": \"#000000\",\n  \"theme_color\": \"#000000\"";
    if (icon_w) {
        json += ",\n  \"icons\": [{\"src\": \"icon.png\", \"type\": \"image/png\", \"sizes\": \"" + std::to_string(icon_w) + "x" +
                std::to_string(icon_h) + "\", \"purpose\": \"any\"}]";
    }
    return json + "\n}\n";
}

// text as a JSON string, quoted.
static std::string _json_text(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

// The package's version: FNV-1a over its files' names and bytes, so that any
// change to the engine, the page or the game makes a new one (and packing the
// same files again does not).
static uint64_t _version(const fs::path& dir, const std::vector<std::string>& names, uint64_t hash) {
    for (const std::string& name : names) {
        std::string bytes;
        if (platform::read_file((dir / name).string(), bytes, false) != platform::read_t::ok) bytes = "?";
        const std::string* parts[] = {&name, &bytes};
        for (const std::string* part : parts) {
            for (unsigned char c : *part) hash = (hash ^ c) * 1099511628211ull;
            hash = (hash ^ 0xFF) * 1099511628211ull;  // where the part ends
        }
    }
    return hash;
}

// The game's files as packed, by their paths below files: the archive itself
// holds the times they were copied, which change at every packing.
static uint64_t _game_version(const fs::path& files) {
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::recursive_directory_iterator it(files, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) names.push_back(it->path().lexically_relative(files).generic_string());
    }
    std::sort(names.begin(), names.end());
    return _version(files, names, 14695981039346656037ull);
}

// minizip opens its file itself; it is handed the one made fresh instead.
static voidpf _given_file(voidpf opaque, const void*, int) { return opaque; }

static bool _write_zip_into(const std::string& zip, const std::string& dir, const std::vector<std::string>& names,
                            const std::string& prefix, std::string* why);

// Under a temporary name (whatever was left or planted there is removed
// first, and the file is made fresh), renamed when whole.
bool _write_zip(const std::string& zip, const std::string& dir, const std::vector<std::string>& names,
                const std::string& prefix, std::string* why) {
    std::error_code ec;
    const std::string partial = zip + ".partial~";
    fs::remove(partial, ec);
    if (_write_zip_into(partial, dir, names, prefix, why)) {
        fs::rename(partial, zip, ec);
        if (!ec) return true;
        *why = ec.message();
    }
    fs::remove(partial, ec);
    return false;
}

static bool _write_zip_into(const std::string& zip, const std::string& dir, const std::vector<std::string>& names,
                            const std::string& prefix, std::string* why) {
    FILE* f = platform::create_new(zip);
    if (!f) {
        *why = std::strerror(errno);
        return false;
    }
    zlib_filefunc64_def io;
    fill_fopen64_filefunc(&io);
    io.zopen64_file = _given_file;
    io.opaque = f;
    zipFile archive = zipOpen2_64(zip.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
    if (!archive) {
        std::fclose(f);
        *why = "the archive could not be started";
        return false;
    }
    bool ok = true;
    for (const std::string& name : names) {
        std::string bytes;
        if (platform::read_file((fs::path(dir) / name).string(), bytes, false) != platform::read_t::ok) {
            *why = "cannot read " + name;
            ok = false;
            break;
        }
        zip_fileinfo info{};
        const bool large = bytes.size() >= 0xFFFFFFFFu;
        // Names are UTF-8: flag bit 11 says so, or unzippers read them in an old code page.
        const std::string entry = prefix + name;
        const bool ascii = std::all_of(entry.begin(), entry.end(), [](unsigned char c) { return c < 0x80; });
        if (zipOpenNewFileInZip4_64(archive, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_BEST_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    0, ascii ? 0 : 1u << 11, large) != ZIP_OK) {
            *why = "cannot add " + name;
            ok = false;
            break;
        }
        for (size_t at = 0; ok && at < bytes.size(); at += 1u << 30) {
            const unsigned n = (unsigned)std::min<size_t>(bytes.size() - at, 1u << 30);
            ok = zipWriteInFileInZip(archive, bytes.data() + at, n) == ZIP_OK;
        }
        ok = zipCloseFileInZip(archive) == ZIP_OK && ok;
        if (!ok) {
            *why = "cannot write " + name + ": " + std::strerror(errno);
            break;
        }
    }
    // Closing writes the directory and closes the file.
    if (zipClose(archive, nullptr) != ZIP_OK && ok) {
        *why = "cannot finish the archive: " + std::string(std::strerror(errno));
        ok = false;
    }
    return ok;
}

} // namespace ember::pack

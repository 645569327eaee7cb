// What differs by operating system, behind one small interface.
#pragma once
#include <SDL_video.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ember::platform {

// Opens a URL or document with the desktop's default handler, without
// waiting for it. The text is passed as one argument, never to a shell.
void open_url(const std::string& url);

// ---- window transparency ------------------------------------------------------------
// Operations on an SDL window's native window. Each returns false when this
// platform or video driver cannot do it; nothing has changed then.

// Sets or clears the layered property, which lets a colour be keyed out, and
// with it click-through (mouse input passes to whatever lies beneath).
bool window_layered(SDL_Window* window, bool layered, bool click_through);

// How a colour key takes effect.
enum class keying_t {
    unsupported,  // not at all: nothing changed
    native,       // the window system drops the key's pixels by itself
    region,       // the engine hands over the visible region after every presentation
};

// Keys the colour rgb (0xRRGGBB) of a layered window out at opacity alpha
// (0: fully transparent; 255: opaque, which ends the keying).
keying_t window_colour_key(SDL_Window* window, uint32_t rgb, uint8_t alpha);

// Limits what shows of a window keyed by region to these rectangles, in window
// pixels.
void window_region(SDL_Window* window, const SDL_Rect* rects, size_t count);

// ---- windows ------------------------------------------------------------------------

// Whether windows beyond the main one can be opened (a browser page has one
// canvas), and whether a window can be placed and kept on top of others.
bool several_windows();
bool window_placing();

// Shows a window made hidden without raising it over the others or taking the
// keyboard from the window that has it, as far as the window system allows;
// false (nothing done) where this system has no such way.
bool show_quietly(SDL_Window* window);

// ---- files -----------------------------------------------------------------------
// Only regular files are read and replaced: a named pipe would stop the engine
// waiting for its other end, and a directory or device has no meaningful size.

enum class read_t {
    ok,
    cannot_open,  // missing or not allowed; errno says why
    not_regular,  // a directory, pipe, device or socket
    too_large,    // larger than the caller reads; nothing was read
    failed,       // an error while reading, or no memory for the bytes; errno says why
};

// The most the engine reads of a file into memory: 1 GiB, far above any asset
// (images stop at 2^28 pixels, effects at 64 MiB), so that a file of any size
// is refused from its size instead of exhausting memory.
constexpr uint64_t max_read_bytes = 1ull << 30;
// The limit as messages write it.
constexpr const char* max_read_text = "1 GiB";

// Reads the whole regular file at path into out (text mode where the platform
// has one). Never waits on a pipe. A file of more than max bytes is refused
// from its size, before anything is allocated. Where fewer bytes arrive than
// the file's size, the rest of out stays zero bytes. out is emptied on failure.
read_t read_file(const std::string& path, std::string& out, bool text, uint64_t max = max_read_bytes);

// Opens the regular file at path for reading in binary mode, without waiting
// on a pipe. Null when it is missing, not allowed or not a regular file.
FILE* open_regular(const std::string& path);

enum class write_t {
    ok,
    not_regular,  // a directory, pipe or socket is in the way
    failed,       // errno says why
};

// Replaces the file at path with size bytes of data, so that a reader sees the
// whole old or the whole new content: the bytes go to a fresh file created
// beside it, which is renamed over path once all are stored. A failed write
// leaves the old file as it was and nothing beside it. A character device
// (such as /dev/null) is written in place; other existing things that are not
// regular files are refused.
write_t replace_file(const std::string& path, const void* data, size_t size, bool text);

// Observers of the engine's own writes (the development loop ignores them):
// each is called with the path of every file replace_file put in place, and
// of every file a writer of its own announces with note_written.
void on_written(void (*observer)(const std::string& path));
void note_written(const std::string& path);

// Where written files live only in memory until stored (the browser's file
// system), stores everything written so far, soon and without waiting;
// elsewhere nothing.
void persist_files();

// Where stores happen later (the browser's storage): false, with why, while
// the last store failed, so that a writer can tell its caller the file may not
// be kept; true once a store succeeds, and always elsewhere.
bool files_kept(std::string* why);

// Creates a fresh file of our own beside path, named path + ".tmp~" and a
// unique suffix (set in temp), exclusively, so nothing already there (a link,
// a pipe, another writer's file) is ever used; open for writing in binary
// mode. The temporary files of replace_file are made the same way. Null
// (errno set) when it cannot be made.
FILE* create_temp(const std::string& path, std::string& temp);

enum class log_open_t { ok, failed, link, not_regular };

// Opens the log file at path for writing from its start (created or
// truncated), never through a symbolic link and never a pipe or device.
// Null unless why is ok.
FILE* open_log(const std::string& path, log_open_t* why);

// ---- files kept open -----------------------------------------------------------------
// A file read or written over a whole run, such as a recording: opened only
// when it is a regular file, never waiting on a pipe.

enum class open_t {
    ok,
    failed,       // missing, not allowed, or in the way; errno says why
    not_regular,  // a directory, pipe, device or socket
};

// Opens the regular file at path: for reading, or for reading and writing
// without buffering (every write reaches the file at once), made when missing
// (*created tells whether it was made now). A new file is never made through a
// symbolic link; an existing one is opened where its links lead.
FILE* open_file(const std::string& path, bool write, bool* created, open_t* why);

// Whether the open file f is the file at path (links followed).
bool same_file(FILE* f, const std::string& path);

// The size of the open file f in bytes; false when it cannot be told.
bool file_size(FILE* f, uint64_t* size);

// Cuts the open file f back to its first size bytes.
bool truncate_file(FILE* f, uint64_t size);

// Makes a new, empty regular file at path and opens it for writing; whatever
// is already there (a file, a folder, a symbolic link) is left alone, and
// null returned with errno set.
FILE* create_new(const std::string& path);

// ---- watching folders -------------------------------------------------------------------
// Which files below a folder changed, asked without waiting (the development
// loop reloads on them). Where the platform cannot watch folders (Windows for
// now) nothing is watched and no change is ever reported.

// Watches the folder at path and every folder below it, those made or moved
// in later too, except the folders named in skip (paths relative to path).
// False when the folder cannot be watched here; nothing is watched for it then.
bool watch_folder(const std::string& path, const std::vector<std::string>& skip = {});

// The files below the watched folders whose content changed since the last
// call, in the order seen: written and closed, moved in or out, removed (a
// file merely created is not yet a change). Each is the watched folder's path
// and the path below it joined with '/'; "." adds nothing ("script",
// "sfx/1.wav").
std::vector<std::string> watch_changes();

// Ends every watch.
void unwatch_all();

// ---- where things are ------------------------------------------------------------------

// The running program's own file as an absolute path; "" when unknown.
std::string exe_path();

// The working directory as an absolute path, however long; "" when unknown.
std::string current_dir();

// The user's folder for applications' own data ($XDG_DATA_HOME, else
// ~/.local/share; %APPDATA% on Windows); "" when there is none.
std::string user_data_dir();

// Whether new files can be made in the folder at path.
bool dir_writable(const std::string& path);

// Makes the folder at path and any missing folders above it; true when it is
// a folder afterwards.
bool make_dirs(const std::string& path);

bool is_absolute(const std::string& path);

// The operating system and processor a package of this program runs on, such
// as "linux-x86_64".
std::string system_name();

// ---- programs and libraries ------------------------------------------------------------

// Runs a program found on the search path with exactly these arguments (no
// shell), waits for it and returns its exit status, -1 when it could not run.
// Its standard output goes to *out when out is given, else to ours; its
// standard error is dropped when quiet.
int run_program(const std::vector<std::string>& args, std::string* out, bool quiet);

// As run_program, with the program's standard output written into the open
// file out.
int run_program_into(const std::vector<std::string>& args, FILE* out, bool quiet);

// A shared library the program has loaded, with what its dynamic section says.
struct loaded_library_t {
    std::string path;                 // as the dynamic loader found it
    std::string soname;               // its own name, else the file name
    std::vector<std::string> needed;  // the libraries it asks for, by name
    bool has_run_path;                // carries a search path of its own
};

// The program's own needs (as the entry with an empty path) and every shared
// library loaded now, in load order. Empty where the platform cannot tell.
std::vector<loaded_library_t> loaded_libraries();

// Loads the shared library name the way a library asking for it would; false
// when there is none on this system.
bool load_library(const std::string& name);

// ---- the process ---------------------------------------------------------------------

// Where the program was started on its own with a console window made just
// for it (a Windows program double-clicked), closes that window, so players
// see the game alone; started from a terminal, or on other systems, nothing.
void leave_own_console();

// Makes path the working directory; false when it cannot be entered.
bool change_dir(const std::string& path);

// The program's arguments as UTF-8, argv[0] included (on Windows read from the
// wide command line, as argv there cannot spell every name).
std::vector<std::string> arguments(int argc, char** argv);

// Sets an environment variable unless the user has set it already.
void set_env_default(const char* name, const char* value);

// Sends the stop signals (interrupt, terminate, and a closed terminal where
// there is one) to handler, and makes a closed standard output and the
// file-size limit harmless (such writes fail instead of ending the process).
void on_stop_signals(void (*handler)(int signal));

// Writes text to standard output and to the open file descriptor fd (none
// when -1), then ends the process at once with status. Safe in a signal
// handler and in any thread.
[[noreturn]] void write_and_exit(const char* text, int fd, int status);

} // namespace ember::platform

#include "ember/sound_files.h"

#include "ember/audio.h"
#include "ember/platform.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

namespace ember::audio {

// Music file extensions in order of preference.
static const char* const __music_ext[] = {"ogg", "wav", "mp3", "flac", "opus", "mod", "xm", "it", "s3m", "mid"};

const char* const* music_extensions(size_t* count) {
    *count = sizeof __music_ext / sizeof *__music_ext;
    return __music_ext;
}

// ---- sound file headers ---------------------------------------------------------------
// The mixer trusts the numbers in a header: a WAV file of 0 channels divides
// by zero while streaming, a VOC file of silence blocks or an effect at 1 Hz
// grows to gigabytes once converted. These checks refuse such files before
// the mixer opens them. Every rule applies to the file's content, whatever
// its name.

namespace {

// Reads a file by offset; a read past the end comes back short.
struct _file_t {
    FILE* in = nullptr;
    uint64_t size = 0;
    explicit _file_t(const std::string& path) : in(platform::open_regular(path)) {
        if (in && std::fseek(in, 0, SEEK_END) == 0) {
            const long end = std::ftell(in);
            size = end > 0 ? (uint64_t)end : 0;
        }
    }
    ~_file_t() {
        if (in) std::fclose(in);
    }
    _file_t(const _file_t&) = delete;
    _file_t& operator=(const _file_t&) = delete;
    // Fills out with n bytes at `at`; false when the file has fewer.
    bool read(uint64_t at, uint8_t* out, size_t n) {
        if (!in || at > size || n > size - at || at > (uint64_t)LONG_MAX) return false;
        if (std::fseek(in, (long)at, SEEK_SET) != 0) return false;
        return std::fread(out, 1, n, in) == n;
    }
};

uint32_t _le16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t _le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint32_t _be16(const uint8_t* p) { return p[0] << 8 | p[1]; }
uint32_t _be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

const double _min_rate = 1000, _max_rate = 384000;
const int _max_channels = 8;

bool _sane(double rate, int channels) {
    return rate >= _min_rate && rate <= _max_rate && channels >= 1 && channels <= _max_channels;
}

// The 80-bit extended real of an AIFF sample rate; 0 for anything negative
// or out of range.
double _extended(const uint8_t* p) {
    if (p[0] & 0x80) return 0;
    int exponent = (int)((p[0] & 0x7F) << 8 | p[1]) - 16383;
    uint64_t mantissa = (uint64_t)_be32(p + 2) << 32 | _be32(p + 6);
    if (exponent > 40) return 0;
    return std::ldexp((double)mantissa, exponent - 63);
}

// A WAV format chunk: a known coding with a consistent layout.
bool _wav_format(_file_t& file, uint64_t at, uint32_t len, double& rate, int& channels, uint32_t& align,
                 bool& adpcm) {
    uint8_t f[40] = {0};
    if (len < 16 || !file.read(at, f, len < 40 ? 16 : 40)) return false;
    uint32_t tag = _le16(f);
    if (tag == 0xFFFE) {  // extensible: the coding is the start of the sub-format
        if (len < 40) return false;
        tag = _le16(f + 24);
    }
    channels = (int)_le16(f + 2);
    rate = _le32(f + 4);
    align = _le16(f + 12);
    uint32_t bits = _le16(f + 14);
    if (!_sane(rate, channels) || align == 0) return false;
    adpcm = tag == 2 || tag == 0x11;
    switch (tag) {
    case 1:  // integer PCM
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
        break;
    case 3:  // IEEE float
        if (bits != 32 && bits != 64) return false;
        break;
    case 6: case 7:  // A-law, mu-law
        if (bits != 8) return false;
        break;
    case 2:  // Microsoft ADPCM: a block holds at least its header
        return bits == 4 && align >= 7u * channels;
    case 0x11:  // IMA ADPCM
        return bits == 4 && align >= 4u * channels;
    default:
        return false;
    }
    return align == (uint32_t)channels * bits / 8;
}

// A LIST chunk of text tags. The mixer's reader scans it byte by byte for tag
// names and copies each value up to its terminating zero: every tag name must
// be followed by a length and by a zero inside the chunk.
bool _wav_list(_file_t& file, uint64_t at, uint32_t len) {
    if (len == 0) return true;
    if (len < 4) return false;
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[len]);
    if (!data || !file.read(at, data.get(), len)) return false;
    if (std::memcmp(data.get(), "INFO", 4) != 0) return true;
    static const char* tags[] = {"INAM", "IART", "IALB", "BCPR"};
    const void* last_zero = nullptr;
    for (uint32_t i = len; i-- > 0;)
        if (!data[i]) {
            last_zero = &data[i];
            break;
        }
    for (uint32_t i = 4; i + 4 < len; i++)
        for (const char* tag : tags)
            if (std::memcmp(&data[i], tag, 4) == 0 && (i + 8 >= len || last_zero < (const void*)&data[i + 8]))
                return false;
    return true;
}

// RIFF WAVE: chunks of little-endian size after the 12-byte header. The walk
// is made twice: with the pad byte after odd chunks, as the format has it,
// and without, as the mixer's streaming reader does (which also stops at an
// empty chunk). Every format, loop and tag chunk either walk meets must hold.
bool _check_wav(_file_t& file, _sound_info_t& info) {
    uint8_t head[12];
    if (!file.read(0, head, 12) || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
    bool have_format = false, have_data = false;
    double rate = 0;
    int channels = 0;
    uint32_t align = 0;
    bool adpcm = false;
    uint64_t data_bytes = 0;
    for (int padded = 1; padded >= 0; padded--) {
        for (uint64_t at = 12; at + 8 <= file.size;) {
            uint8_t c[8];
            if (!file.read(at, c, 8)) break;
            const uint32_t len = _le32(c + 4);
            const uint64_t body = at + 8;
            const bool inside = len <= file.size - body;
            if (!std::memcmp(c, "fmt ", 4)) {
                double r;
                int ch;
                uint32_t al;
                bool ad;
                if (!_wav_format(file, body, len, r, ch, al, ad)) return false;
                if (!have_format) rate = r, channels = ch, align = al, adpcm = ad, have_format = true;
            } else if (!std::memcmp(c, "data", 4)) {
                if (!have_data) data_bytes = inside ? len : file.size - body, have_data = true;
            } else if (!std::memcmp(c, "smpl", 4)) {
                uint8_t n[4];
                if (!inside || len < 36 || !file.read(body + 28, n, 4) || 36 + 24 * (uint64_t)_le32(n) > len)
                    return false;
            } else if (!std::memcmp(c, "LIST", 4)) {
                if (!inside || !_wav_list(file, body, len)) return false;
            } else if (!std::memcmp(c, "id3 ", 4)) {
                if (!inside) return false;
            }
            if (!padded && len == 0) break;
            at = body + len + (padded ? (len & 1) : 0);
        }
    }
    if (!have_format || !have_data) return false;
    // Each ADPCM byte holds at most two samples.
    const uint64_t frames = adpcm ? data_bytes * 2 / channels : data_bytes / align;
    info.seconds = frames / rate;
    return true;
}

// IFF: AIFF and AIFF-C (COMM and SSND chunks) and 8SVX (VHDR and BODY), with
// big-endian sizes. Only the sample data may run past the end of the file:
// the mixer reads every other chunk it knows into memory by its size.
bool _check_iff(_file_t& file, _sound_info_t& info) {
    uint8_t head[12];
    if (!file.read(0, head, 12)) return false;
    const bool aifc = !std::memcmp(head + 8, "AIFC", 4);
    const bool svx = !std::memcmp(head + 8, "8SVX", 4);
    if (!aifc && !svx && std::memcmp(head + 8, "AIFF", 4) != 0) return false;
    bool have_format = false, have_data = false;
    double rate = 0;
    int channels = 0;
    uint32_t bytes_per_sample = 1;
    uint64_t frames = 0, data_bytes = 0;
    for (uint64_t at = 12; at + 8 <= file.size;) {
        uint8_t c[8];
        if (!file.read(at, c, 8)) break;
        const uint32_t len = _be32(c + 4);
        const uint64_t body = at + 8;
        const bool inside = len <= file.size - body;
        const bool sound = !std::memcmp(c, "SSND", 4) || !std::memcmp(c, "BODY", 4);
        if (!inside && !sound) return false;
        if (!std::memcmp(c, "COMM", 4) && !svx) {
            uint8_t f[18];
            if (len < (aifc ? 22u : 18u) || !file.read(body, f, 18)) return false;
            channels = (int)_be16(f);
            frames = _be32(f + 2);
            const uint32_t bits = _be16(f + 6);
            rate = _extended(f + 8);
            if (!_sane(rate, channels)) return false;
            if (bits != 8 && bits != 16 && bits != 24 && bits != 32 && !(aifc && bits == 64)) return false;
            bytes_per_sample = bits / 8;
            have_format = true;
        } else if (!std::memcmp(c, "VHDR", 4) && svx) {
            uint8_t f[14];
            if (len < 14 || !file.read(body, f, 14)) return false;
            rate = _be16(f + 12);
            channels = 1;
            if (!_sane(rate, channels)) return false;
            have_format = true;
        } else if (sound) {
            data_bytes = inside ? len : file.size - body;
            have_data = true;
        }
        at = body + len + (len & 1);
    }
    if (!have_format || !have_data) return false;
    const uint64_t present = data_bytes / ((uint64_t)channels * bytes_per_sample);
    info.seconds = (svx ? present : std::min(frames, present)) / rate;
    return true;
}

// Creative VOC: blocks of a type byte and a 24-bit size after the header. The
// rate comes from a time constant (or, in newer blocks, as a number); silence
// blocks stand for up to 65,536 samples each. The walk follows the mixer's
// reader, which differs from the format: it reads only the first bytes of
// silence and extended blocks, skips two bytes more than a marker's size and
// reads one block past an end mark. Whenever it meets a block of no samples
// it writes the next block's samples past its buffer, so every sound block
// must hold samples, all inside the file, and an end mark must be the last.
bool _check_voc(_file_t& file, _sound_info_t& info) {
    uint8_t head[22];
    if (!file.read(0, head, 22)) return false;
    const uint32_t rate_unset = 0xFFFFFFFF;
    uint32_t rate_code = rate_unset;
    bool extended = false;
    double rate = 0, ext_rate = 0;
    int channels = 1, ext_channels = 1, bytes_per_sample = 1;
    double seconds = 0;
    for (uint64_t at = _le16(head + 20);;) {
        uint8_t b[16] = {0};
        if (!file.read(at, b, 1)) break;
        if (b[0] == 0) {
            uint8_t after = 0;
            if (file.read(at + 1, &after, 1) && after != 0) return false;
            break;
        }
        if (!file.read(at + 1, b + 1, 3)) break;  // the mixer takes a cut header as the end
        const uint32_t len = b[1] | b[2] << 8 | b[3] << 16;
        const uint64_t body = at + 4;
        const size_t fields = body < file.size ? (size_t)std::min<uint64_t>(12, file.size - body) : 0;
        file.read(body, b + 4, fields);  // the rest stays zero
        const uint8_t* d = b + 4;
        uint64_t next = body + len;
        // The mixer grows its buffer by a sound block's size before reading
        // it, and counts a cut one twice: the samples must all be there.
        if ((b[0] == 1 || b[0] == 2 || b[0] == 9) && len > file.size - body) return false;
        switch (b[0]) {
        case 1:  // sound: time constant, codec
            if (len <= 2) return false;
            if (extended) {
                rate = ext_rate, channels = ext_channels;
            } else {
                if (d[0] == 0) return false;
                rate = (uint16_t)(1000000.0 / (256 - d[0]));
                channels = 1;
                rate_code = d[0];
            }
            extended = false;
            bytes_per_sample = 1;
            if (!_sane(rate, channels)) return false;
            seconds += (double)(len - 2) / channels / rate;
            break;
        case 2:  // more sound of the last kind
            if (len == 0) return false;
            if (rate > 0) seconds += (double)len / bytes_per_sample / channels / rate;
            break;
        case 3: {  // silence: length, time constant
            if (fields < 3 || d[2] == 0) return false;
            next = body + 3;
            uint32_t samples = _le16(d);
            if (rate_code == rate_unset) {
                rate_code = d[2];
            } else if (d[2] != rate_code) {
                // Scaled by 256 minus each time constant, in unsigned numbers.
                if (rate_code == 256) return false;
                samples = (uint16_t)((uint32_t)(samples * (256 - d[2])) / (256u - rate_code));
            }
            if (samples == 0) return false;
            if (rate > 0) seconds += (double)samples / bytes_per_sample / channels / rate;
            break;
        }
        case 4:  // marker
            next = body + 2 + len;
            break;
        case 8:  // extended: 16-bit time constant, codec, stereo flag
            if (fields < 4 || _le16(d) == 0) return false;
            next = body + 4;
            rate_code = _le16(d);
            ext_channels = d[3] ? 2 : 1;
            ext_rate = (double)(256000000 / (65536 - rate_code)) / ext_channels;
            extended = true;
            break;
        case 9:  // sound: rate, bits, channels, codec
            if (len <= 12) return false;
            rate = _le32(d);
            bytes_per_sample = d[4] / 8;
            channels = d[5];
            rate_code = _le32(d);
            if (!_sane(rate, channels) || (d[4] != 8 && d[4] != 16)) return false;
            seconds += (double)(len - 12) / bytes_per_sample / channels / rate;
            break;
        default:
            break;
        }
        at = next;
    }
    info.seconds = seconds;
    return true;
}

// ---- what a file holds ----------------------------------------------------------------
// The mixer picks a decoder by the first bytes of a file, and hands whatever it
// does not recognise to the tracker library, which tries some twenty old
// formats on it. A file is judged here by the same signatures first.

struct _signature_t {
    uint32_t at;
    const char* bytes;
    size_t len;
};

// The tracker library's MOD tags: 4, 6 and 8 channels under several
// trackers' names, then "2CHN".."9CHN", "10CH".."32CH", "FLT4".."FLT9",
// "TDZ4".."TDZ9", "16CN" and "32CN".
bool _mod_tag(const uint8_t* t) {
    static const char* const fixed[] = {"M.K.", "M!K!", "M&K!", "N.T.", "CD81", "OKTA", "CD61", "16CN", "32CN"};
    for (const char* f : fixed)
        if (!std::memcmp(t, f, 4)) return true;
    if (t[0] >= '2' && t[0] <= '9' && !std::memcmp(t + 1, "CHN", 3)) return true;
    if (((t[0] >= '1' && t[0] <= '2' && t[1] >= '0' && t[1] <= '9') || (t[0] == '3' && t[1] >= '0' && t[1] <= '2')) &&
        !std::memcmp(t + 2, "CH", 2))
        return true;
    return (!std::memcmp(t, "FLT", 3) || !std::memcmp(t, "TDZ", 3)) && t[3] >= '4' && t[3] <= '9';
}

// Signatures of the readers the tracker library tries before its S3M and MOD
// ones (and before its XM and IT ones when those fail): a module that also
// carries one of them would reach that reader. A MOD's first 20 bytes and an
// S3M's first 28 are only its title, so nothing else keeps them apart.
const _signature_t _foreign[] = {
    {0, "ziRCONia", 8}, {0, "GF1PATCH", 8}, {0, "RIFF", 4}, {0, "FORM", 4}, {0, "MMD", 3}, {0, "MTM", 3},
    {0, "DMDL", 4}, {0, "DBM0", 4}, {0, "if", 2}, {0, "JN", 2}, {0, "FAR\xFE", 4}, {0, "Extreme", 7},
    {0, "AMShdr\x1A", 7}, {0, "OKTASONG", 8}, {0, "MAS_UTrack_V00", 14}, {0, "DDMF", 4}, {0, "DSMF", 4},
    {0, "PSM ", 4}, {0, "PSM\xFE", 4}, {0, "MT20", 4}, {0, "AMF", 3}, {0, "ASYLUM Music Format", 19},
    {0, "\xC1\x83\x2A\x9E", 4}, {20, "!SCREAM!", 8}, {20, "BMOD2STM", 8}, {44, "PTMF", 4},
};

// Reads a file byte by byte through a buffer; -1 past its end.
struct _bytes_t {
    _file_t& file;
    uint64_t pos = 0;
    uint8_t buf[4096];
    size_t have = 0, at = 0;
    explicit _bytes_t(_file_t& f) : file(f) {}
    int get() {
        if (at == have) {
            if (pos >= file.size) return -1;
            have = (size_t)std::min<uint64_t>(sizeof buf, file.size - pos);
            if (!file.read(pos, buf, have)) return -1;
            pos += have;
            at = 0;
        }
        return buf[at++];
    }
    int peek() {
        const int c = get();
        if (c >= 0) at--;
        return c;
    }
};

// True when the tracker library would take the file for ABC music notation.
// Its test reads lines of up to 127 bytes ("\r\n" is one end of line, and a
// byte 0xFF ends a line too), skips empty lines and comments, gives up at the
// first line that does not start with two letters, digits, spaces, colons or
// percent signs, and says yes once it has seen an "X:" and a "K:" line. Bytes
// above 127 count as letters here, whatever the locale.
bool _reads_as_abc(_file_t& file) {
    auto letter = [](int c) { return std::isalpha(c) || c >= 0x80; };
    auto valid = [&](int c) { return letter(c) || std::isdigit(c) || std::isspace(c) || c == '%' || c == ':'; };
    _bytes_t in(file);
    auto next = [&] {
        int c = in.get();
        if (c == '\r' && in.peek() == '\n') c = in.get();
        return c;
    };
    bool has_k = false, has_x = false;
    for (int c; (c = next()) >= 0;) {
        uint8_t line[128] = {0};
        for (size_t n = 0; c >= 0 && c != '\n' && c != 0xFF;) {
            line[n++] = (uint8_t)c;
            if (n == 127) break;
            c = next();
        }
        if (line[0] == 0) continue;
        if (line[0] == '%' && line[1] != '%') continue;
        if (!valid(line[0]) || !valid(line[1])) return false;
        if (line[0] == 'K' && line[1] == ':' && (letter(line[2]) || std::isspace(line[2]))) has_k = true;
        if (line[0] == 'X' && line[1] == ':' && valid(line[2])) has_x = true;
        if (has_k && has_x) return true;
    }
    return false;
}

// What a file's content shows: "wav", "aiff", "8svx", "voc", "ogg", "opus",
// "flac", "mp3", "mid", "xm", "it", "s3m" or "mod", "" for anything else. A
// module that carries another module's or a foreign signature is "mixed"
// (whether it reads as ABC text is left to the caller: that takes a scan).
const char* _content_kind(_file_t& file) {
    uint8_t h[64] = {0};
    // The mixer reads 12 bytes to decide.
    if (file.size < 12 || !file.read(0, h, (size_t)std::min<uint64_t>(sizeof h, file.size))) return "";
    auto at = [&](size_t offset, const char* sig) { return !std::memcmp(h + offset, sig, std::strlen(sig)); };
    if (at(0, "RIFF") && at(8, "WAVE")) return "wav";
    if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return "aiff";
    if (at(0, "FORM") && at(8, "8SVX")) return "8svx";
    if (file.size >= 20 && !std::memcmp(h, "Creative Voice File\x1A", 20)) return "voc";
    if (at(0, "OggS")) return at(28, "OpusHead") ? "opus" : "ogg";
    if (at(0, "fLaC")) return "flac";
    // An ID3 tag, or the sync of an MPEG layer III frame (other layers go
    // to the tracker library).
    if (at(0, "ID3") || (h[0] == 0xFF && (h[1] & 0xE6) == 0xE2)) return "mp3";
    if (at(0, "MThd")) return "mid";

    uint8_t tag[4];
    const bool xm = at(0, "Extended Module: "), it = at(0, "IMPM");
    const bool s3m = at(44, "SCRM"), mod = file.read(1080, tag, 4) && _mod_tag(tag);
    const int modules = xm + it + s3m + mod;
    if (modules == 0) return "";
    if (modules > 1) return "mixed";
    // Signatures past the start are compared in any case, as some readers do.
    for (const _signature_t& f : _foreign) {
        bool same = true;
        for (size_t i = 0; same && i < f.len; i++)
            same = f.at ? std::toupper(h[f.at + i]) == std::toupper((uint8_t)f.bytes[i]) : h[i] == (uint8_t)f.bytes[i];
        if (same) return "mixed";
    }
    return xm ? "xm" : it ? "it" : s3m ? "s3m" : "mod";
}

// How a kind reads in the log.
const char* _kind_name(const char* kind) {
    static const char* const names[][2] = {{"wav", "WAV"}, {"aiff", "AIFF"}, {"8svx", "8SVX"}, {"voc", "VOC"},
                                           {"ogg", "Ogg"}, {"opus", "Opus"}, {"flac", "FLAC"}, {"mp3", "MP3"},
                                           {"mid", "MIDI"}, {"xm", "XM"}, {"it", "IT"}, {"s3m", "S3M"},
                                           {"mod", "MOD"}};
    for (const auto& n : names)
        if (!std::strcmp(kind, n[0])) return n[1];
    return kind;
}

// The extension of a path's file name, in lower case; empty without one.
std::string _extension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = (char)std::tolower((unsigned char)c);
    return ext;
}

// Reads the header of a WAV, AIFF, 8SVX or VOC file: false when the mixer
// must not see it.
bool _check_header(_file_t& file, _sound_info_t& info) {
    info.checked = true;
    const std::string kind = info.kind;
    if (kind == "wav") return _check_wav(file, info);
    if (kind == "aiff" || kind == "8svx") return _check_iff(file, info);
    if (kind == "voc") return _check_voc(file, info);
    info.checked = false;
    return true;
}

} // namespace

bool _check_sound(const std::string& path, _sound_info_t& info, std::string& why) {
    _file_t file(path);
    if (!file.in) return false;
    info.kind = _content_kind(file);
    const std::string kind = info.kind;
    if (kind == "ogg" || kind == "opus") return true;
    if (kind == "wav" || kind == "aiff" || kind == "8svx" || kind == "voc") return _check_header(file, info);
    why = ": not a WAV, AIFF, 8SVX, VOC or Ogg file";
    return false;
}

bool _check_music(const std::string& path, std::string& why) {
    _file_t file(path);
    if (!file.in) return false;
    const std::string ext = _extension(path);
    if (std::find_if(std::begin(__music_ext), std::end(__music_ext), [&](const char* e) { return ext == e; }) ==
        std::end(__music_ext)) {
        why = ext.empty() ? ": a music file needs an extension" : ": ." + ext + " is not a music extension";
        return false;
    }
    _sound_info_t info;
    info.kind = _content_kind(file);
    const std::string kind = info.kind;
    if (kind.empty()) {
        why = ": not a music format the engine knows";
        return false;
    }
    if (kind == "mixed") {
        why = ": a module that also reads as another format";
        return false;
    }
    if (kind != ext && !(ext == "ogg" && kind == "opus")) {
        why = std::string(": ") + _kind_name(info.kind) + " content in a ." + ext + " file";
        return false;
    }
    // The decoders of modules and MIDI read the whole file into memory.
    const bool module = kind == "xm" || kind == "it" || kind == "s3m" || kind == "mod";
    if ((module || kind == "mid") && file.size > platform::max_read_bytes) {
        why = std::string(": larger than ") + platform::max_read_text + ", the most the engine reads";
        return false;
    }
    if (module && _reads_as_abc(file)) {
        why = ": a module that also reads as another format";
        return false;
    }
    return _check_header(file, info);
}

} // namespace ember::audio

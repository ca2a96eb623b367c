// veltool: Velatone's graph files in other tools.
//
//   veltool info FILE.vel             the header in plain text
//   veltool csv FILE.vel [OUT.csv]    one row per step (standard output
//                                     when OUT is left out)
//   veltool png FILE.vel OUT.png      the Graph window's drawing as
//                                     Velatone shows it
//   veltool replay LOG [OUT.wav]      a port log played through the card
//                                     (replay.cpp)
//
// Exit status: 0 done, 1 the file is unreadable or no graph file (nothing
// written), 2 wrong arguments.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/front_panel.h"
#include "app/generator.h"
#include "dos.h"
#include "files/graph_file.h"
#include "graphics.h"
#include "measure/graph_window.h"
#include "measure/sweep_graph.h"
#include "pc/boot.h"
#include "xview/xview.h"

static const char usage[] =
    "usage: veltool info FILE.vel | csv FILE.vel [OUT.csv] | png FILE.vel OUT.png | replay LOG [OUT.wav]\n";

int replay_command(int argc, char** argv);

// The file's fields, little-endian, as the loader reads them.
struct graph_record {
    int multi, steps, mult, stop, start;
    const uint8_t* buf;
};

static int16_t word_at(const std::vector<uint8_t>& d, size_t at) {
    return (int16_t)(d[at] | (d[at + 1] << 8));
}

static graph_record parse(const std::vector<uint8_t>& d) {
    return {word_at(d, 2), word_at(d, 4), word_at(d, 6), word_at(d, 8), word_at(d, 10), d.data() + 12};
}

static int curves_of(const graph_record& g) { return g.multi < 1 ? 1 : g.multi; }

// The Graph window's labels: one F-number per step from the start mark.
static int fnumber_at(const graph_record& g, int step) {
    return g.start > g.stop ? g.start - step : g.start + step;
}

static double hz_of(const graph_record& g, int fnumber) { return fnumber / fnum_per_hz * g.mult; }

static std::string info_text(const graph_record& g) {
    char line[160];
    std::string out;
    snprintf(line, sizeof line, "curves      %d\n", curves_of(g));
    out += line;
    snprintf(line, sizeof line, "multi_count %d\n", g.multi);
    out += line;
    snprintf(line, sizeof line, "steps       %d\n", g.steps);
    out += line;
    if (g.mult == 0)
        snprintf(line, sizeof line, "multiplier  0 (saved at 0.5: frequencies read 0.0)\n");
    else
        snprintf(line, sizeof line, "multiplier  %d\n", g.mult);
    out += line;
    snprintf(line, sizeof line, "start mark  %d (%.1f Hz)\n", g.start, hz_of(g, g.start));
    out += line;
    snprintf(line, sizeof line, "stop mark   %d (%.1f Hz)\n", g.stop, hz_of(g, g.stop));
    out += line;
    return out;
}

// No field needs quoting today; RFC 4180 quoting keeps it so if one ever does.
static std::string csv_field(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

static std::string csv_text(const graph_record& g) {
    int curves = curves_of(g);
    std::string out = "step,fnumber,hz";
    for (int c = 0; c < curves; c++) {
        char name[32];
        snprintf(name, sizeof name, ",curve%d,curve%d_db", c, c);
        out += name;
    }
    out += "\r\n";
    char cell[64];
    for (int s = 0; s < g.steps; s++) {
        int fnum = fnumber_at(g, s);
        snprintf(cell, sizeof cell, "%d,%d,%.1f", s, fnum, hz_of(g, fnum));
        out += cell;
        for (int c = 0; c < curves; c++) {
            int v = g.buf[s * GRAPH_CURVES + c];
            snprintf(cell, sizeof cell, ",%d,", v);
            out += cell;
            if (v > 128) {
                snprintf(cell, sizeof cell, "%.2f", 20.0 * std::log10((v - 128) / 127.0));
                out += csv_field(cell);
            }
        }
        out += "\r\n";
    }
    return out;
}

static const char* base_name(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The Graph window drawn by the system's own code on a machine without a
// screen, as loading the file from the "L" list draws it.
static bool write_graph_png(const char* file, const char* out, std::string& error) {
    pc::Settings s = pc::offscreen_settings();
    s.input = "none";
    if (!pc::boot_machine(s, error)) return false;
    start_system();
    xv_show(main_win);
    graph_open(file, base_name(file));
    viewporttype vp;
    getviewsettings(&vp);
    int top = graph_win->y;
    if (!pc::write_png(out, vp.left, top, vp.right - vp.left + 1, vp.bottom - top + 1)) {
        remove(out);
        error = "cannot be written";
        return false;
    }
    return true;
}

static int fail(const char* file, const std::string& what) {
    fprintf(stderr, "veltool: %s: %s\n", file, what.c_str());
    return 1;
}

// A full disk or a closed pipe is a failure, not a result.
static int to_stdout(const std::string& text) {
    bool ok = fwrite(text.data(), 1, text.size(), stdout) == text.size();
    ok = fflush(stdout) == 0 && !ferror(stdout) && ok;
    return ok ? 0 : fail("standard output", "cannot be written");
}

static bool write_all(const char* path, const std::string& text) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = fclose(f) == 0 && ok;
    if (!ok) remove(path);
    return ok;
}

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "replay") == 0) return replay_command(argc - 2, argv + 2);
    if (argc < 3) {
        fputs(usage, stderr);
        return 2;
    }
    std::string cmd = argv[1];
    const char* file = argv[2];
    bool known = (cmd == "info" && argc == 3) || (cmd == "csv" && (argc == 3 || argc == 4)) ||
                 (cmd == "png" && argc == 4);
    if (!known) {
        fputs(usage, stderr);
        return 2;
    }

    FILE* f = fopen(file, "rb");
    if (!f) return fail(file, strerror(errno));
    std::vector<uint8_t> data;
    uint8_t chunk[8192];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 && data.size() <= GRAPH_FILE_SIZE)
        data.insert(data.end(), chunk, chunk + n);
    bool read_error = ferror(f);
    fclose(f);
    if (read_error) return fail(file, "cannot be read");
    if (const char* problem = graph_file_problem(data.data(), data.size())) return fail(file, problem);
    graph_record g = parse(data);

    if (cmd == "info") return to_stdout(info_text(g));
    if (cmd == "csv") {
        std::string text = csv_text(g);
        if (argc == 3) return to_stdout(text);
        if (!write_all(argv[3], text)) return fail(argv[3], "cannot be written");
        return 0;
    }
    std::string error;
    if (!write_graph_png(file, argv[3], error)) return fail(argv[3], error);
    return 0;
}

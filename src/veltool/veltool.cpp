// veltool: Velatone's graph files in other tools.
//
//   veltool info FILE.vel                 the header in plain text
//   veltool csv FILE.vel [OUT.csv]        one row per step
//   veltool txt [--curve N | --all PREFIX] FILE.vel [OUT.txt]
//                                         a curve as frequency-response text
//   veltool svg FILE.vel [OUT.svg]        a log-frequency plot of the curves
//   veltool png FILE.vel OUT.png          the Graph window's drawing as
//                                         Velatone shows it
//   veltool replay LOG [OUT.wav]          a port log played through the card
//                                         (replay.cpp)
//
// FILE or OUT "-" is standard input or output; a left-out OUT is standard
// output. The input is read once, so a pipe serves as well as a file. Every
// output is written whole or not at all (wholefile.h).
//
// Exit status: 0 done, 1 the file is unreadable or no graph file, or the
// output cannot be written (one line on standard error), 2 wrong arguments.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/front_panel.h"
#include "app/generator.h"
#include "files/graph_file.h"
#include "graphics.h"
#include "measure/graph_window.h"
#include "measure/sweep_graph.h"
#include "pc/boot.h"
#include "veltool/graph_record.h"
#include "wholefile.h"
#include "xview/xview.h"

static const char usage[] =
    "usage: veltool info FILE.vel | csv FILE.vel [OUT.csv] | svg FILE.vel [OUT.svg]\n"
    "       | txt [--curve N | --all PREFIX] FILE.vel [OUT.txt] | png FILE.vel OUT.png\n"
    "       | replay LOG [OUT.wav] | --help | --version\n";

int replay_command(int argc, char** argv);

static const char help_text[] =
    "Usage: veltool COMMAND FILE.vel [OUT]\n"
    "\n"
    "Hands the curves of Velatone's graph files to other tools. FILE or OUT \"-\"\n"
    "is standard input or output; OUT left out is standard output.\n"
    "\n"
    "  info FILE.vel                     the header: curves, steps, multiplier, marks\n"
    "  csv FILE.vel [OUT.csv]            one row per step: F-number, hertz, values, dB\n"
    "  txt [--curve N | --all PREFIX] FILE.vel [OUT.txt]\n"
    "                                    curve N (from 1, default 1) as frequency-\n"
    "                                    response text (REW's import format); --all\n"
    "                                    writes every curve to PREFIX_N.txt\n"
    "  svg FILE.vel [OUT.svg]            a log-frequency plot of every curve\n"
    "  png FILE.vel OUT.png              the Graph window as Velatone draws the file\n"
    "  replay LOG [OUT.wav]              a port log (VELATONE_PORTLOG) played through\n"
    "                                    the card as VELATONE_RECORD records it\n"
    "\n"
    "Exit status: 0 done, 1 unreadable input, no graph file or output not\n"
    "written, 2 wrong arguments.\n";

static int fail(const std::string& name, const std::string& what) {
    fprintf(stderr, "veltool: %s: %s\n", name.c_str(), what.c_str());
    return 1;
}

static bool is_dash(const char* name) { return !name || strcmp(name, "-") == 0; }

static std::string output_name(const char* out) { return is_dash(out) ? "standard output" : out; }

// Standard output for "-" or none, else the file, written whole; replay
// writes through it too.
int emit(const char* out, const void* data, size_t size) {
    int cause = is_dash(out) ? write_whole_fd(1, data, size) : write_whole(out, data, size);
    if (cause) return fail(output_name(out), std::string("cannot be written: ") + whole_cause(cause));
    return 0;
}

static int emit(const char* out, const std::string& text) { return emit(out, text.data(), text.size()); }

static const char* base_name(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The title the Graph window gives a file loaded from the list: its name.
static std::string title_of(const char* file) { return is_dash(file) ? "standard input" : base_name(file); }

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
        snprintf(line, sizeof line, "multiplier  0.5 (stored as 0)\n");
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
        char name[64];
        snprintf(name, sizeof name, ",curve%d,curve%d_db", c, c);
        out += name;
    }
    out += "\n";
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
                snprintf(cell, sizeof cell, "%.2f", level_db(v));
                out += csv_field(cell);
            }
        }
        out += "\n";
    }
    return out;
}

// The Graph window drawn by the system's own code on a machine without a
// screen, as loading the file from the "L" list draws it.
static int graph_png(const std::vector<uint8_t>& data, const char* file, const char* out) {
    pc::Settings s = pc::offscreen_settings();
    s.input = "none";
    std::string error;
    if (!pc::boot_machine(s, error)) return fail("machine", error);
    start_system();
    xv_show(main_win);
    if (!graph_take(data.data(), data.size())) return fail(file, "not a graph file");
    graph_show(title_of(file).c_str());
    viewporttype vp;
    getviewsettings(&vp);
    int top = graph_win->y;
    std::vector<uint8_t> png;
    if (!pc::png_of_screen(png, vp.left, top, vp.right - vp.left + 1, vp.bottom - top + 1))
        return fail(output_name(out), "cannot be encoded");
    return emit(out, png.data(), png.size());
}

// Reads the whole input once: a pipe or /dev/stdin has no second reading.
static bool read_input(const char* file, std::vector<uint8_t>& data, std::string& error) {
    FILE* f = is_dash(file) ? stdin : fopen(file, "rb");
    if (!f) {
        error = strerror(errno);
        return false;
    }
    uint8_t chunk[8192];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 && data.size() <= GRAPH_FILE_SIZE)
        data.insert(data.end(), chunk, chunk + n);
    bool read_error = ferror(f);
    if (f != stdin) fclose(f);
    if (read_error) error = "cannot be read";
    return !read_error;
}

static int wrong_arguments() {
    fputs(usage, stderr);
    return 2;
}

static int txt_command(int argc, char** argv) {
    int curve = 1;
    const char* all = nullptr;
    int i = 2;
    if (i < argc && strcmp(argv[i], "--curve") == 0 && i + 1 < argc) {
        char* end = nullptr;
        long n = strtol(argv[i + 1], &end, 10);
        if (*end || n < 1 || n > GRAPH_CURVES) return wrong_arguments();
        curve = (int)n;
        i += 2;
    } else if (i < argc && strcmp(argv[i], "--all") == 0 && i + 1 < argc) {
        all = argv[i + 1];
        i += 2;
    }
    int left = argc - i;
    if (left < 1 || left > (all ? 1 : 2)) return wrong_arguments();
    const char* file = argv[i];
    const char* out = left == 2 ? argv[i + 1] : nullptr;

    std::vector<uint8_t> data;
    std::string error;
    if (!read_input(file, data, error)) return fail(file, error);
    if (const char* problem = graph_file_problem(data.data(), data.size())) return fail(file, problem);
    graph_record g = parse_record(data);
    if (!all) {
        if (curve > curves_of(g))
            return fail(file, "has no curve " + std::to_string(curve) + " (" + std::to_string(curves_of(g)) +
                                  " in the file)");
        return emit(out, rew_text(g, curve - 1, file, title_of(file)));
    }
    for (int c = 0; c < curves_of(g); c++) {
        std::string name = std::string(all) + "_" + std::to_string(c + 1) + ".txt";
        if (int status = emit(name.c_str(), rew_text(g, c, file, title_of(file)))) return status;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--help") == 0) return emit(nullptr, help_text);
    if (argc == 2 && strcmp(argv[1], "--version") == 0)
        return emit(nullptr, std::string("veltool (") + banner_text + ")\n");
    if (argc >= 2 && strcmp(argv[1], "replay") == 0) return replay_command(argc - 2, argv + 2);
    if (argc < 3) return wrong_arguments();
    std::string cmd = argv[1];
    if (cmd == "txt") return txt_command(argc, argv);
    bool known = (cmd == "info" && argc == 3) ||
                 ((cmd == "csv" || cmd == "svg") && (argc == 3 || argc == 4)) || (cmd == "png" && argc == 4);
    if (!known) return wrong_arguments();
    const char* file = argv[2];
    const char* out = argc == 4 ? argv[3] : nullptr;

    std::vector<uint8_t> data;
    std::string error;
    if (!read_input(file, data, error)) return fail(file, error);
    if (const char* problem = graph_file_problem(data.data(), data.size())) return fail(file, problem);
    graph_record g = parse_record(data);

    if (cmd == "info") return emit(nullptr, info_text(g));
    if (cmd == "csv") return emit(out, csv_text(g));
    if (cmd == "svg") return emit(out, svg_plot(g, file, title_of(file)));
    return graph_png(data, file, out);
}

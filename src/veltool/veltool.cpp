// veltool: Velatone's graph files in other tools.
//
//   veltool info FILE.vel                 the header in plain text
//   veltool csv [REL] FILE.vel [OUT.csv]  one row per step with a reading
//   veltool txt [--curve N | --all PREFIX] [REL] FILE.vel [OUT.txt]
//                                         a curve as frequency-response text
//   veltool svg [REL] FILE.vel [OUT.svg]  a log-frequency plot of the curves
//   (REL: --relative-to REF.vel[:CURVE], levels against that curve)
//   veltool png FILE.vel OUT.png          the Graph window's drawing as
//                                         Velatone shows it
//   veltool replay LOG [OUT.wav]          a port log played through the card
//                                         (replay.cpp)
//
// FILE or OUT "-" is standard input or output; a left-out OUT is standard
// output. The input is read once, so a pipe serves as well as a file. Every
// output is written whole or not at all (wholefile.h).
//
// Exit status: 0 done, 1 the file is unreadable or no graph file, the
// reference is on other axes, or the output cannot be written (one line on
// standard error), 2 wrong arguments.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/front_panel.h"
#include "app/generator.h"
#include "app/main.h"
#include "files/graph_file.h"
#include "graphics.h"
#include "measure/graph_window.h"
#include "measure/sweep_graph.h"
#include "pc/boot.h"
#include "veltool/graph_record.h"
#include "veltool/replay.h"
#include "veltool/rew_text.h"
#include "veltool/svg_plot.h"
#include "wholefile.h"
#include "xview/xview.h"

static const char usage[] =
    "usage: veltool info FILE.vel | csv [REL] FILE.vel [OUT.csv] | svg [REL] FILE.vel [OUT.svg]\n"
    "       | txt [--curve N | --all PREFIX] [REL] FILE.vel [OUT.txt] | png FILE.vel OUT.png\n"
    "       | replay LOG [OUT.wav] | --help | --version\n"
    "       (REL: --relative-to REF.vel[:CURVE])\n";

static const char help_text[] =
    "Usage: veltool COMMAND FILE.vel [OUT]\n"
    "\n"
    "Hands the curves of Velatone's graph files to other tools. FILE or OUT \"-\"\n"
    "is standard input or output; OUT left out is standard output.\n"
    "\n"
    "  info FILE.vel                     the header: curves, steps, readings, multiplier,\n"
    "                                    marks\n"
    "  csv [REL] FILE.vel [OUT.csv]      one row per step with a reading: F-number,\n"
    "                                    hertz, values, dB\n"
    "  txt [--curve N | --all PREFIX] [REL] FILE.vel [OUT.txt]\n"
    "                                    curve N (from 1, default 1) as frequency-\n"
    "                                    response text (REW's import format); --all\n"
    "                                    writes every curve to PREFIX_N.txt\n"
    "  svg [REL] FILE.vel [OUT.svg]      a log-frequency plot of every curve\n"
    "  png FILE.vel OUT.png              the Graph window as Velatone draws the file\n"
    "  replay LOG [OUT.wav]              a port log (VELATONE_PORTLOG) played through\n"
    "                                    the card as VELATONE_RECORD records it\n"
    "\n"
    "Levels are in dB relative to the input's full swing (127 counts above\n"
    "silence), or with REL, --relative-to REF.vel[:CURVE], to curve CURVE\n"
    "(default 1) of REF.vel at the same F-number; REF.vel must have the same\n"
    "multiplier and cover the F-numbers of FILE.vel.\n"
    "\n"
    "Exit status: 0 done, 1 unreadable input, no graph file, a reference on\n"
    "other axes or output not written, 2 wrong arguments.\n";

static int fail(const std::string& name, const std::string& what) {
    fprintf(stderr, "veltool: %s: %s\n", name.c_str(), what.c_str());
    return 1;
}

static bool is_dash(const char* name) { return !name || strcmp(name, "-") == 0; }

static std::string output_name(const char* out) { return is_dash(out) ? "standard output" : out; }

// Standard output for "-" or none, else the file, written whole.
static int emit(const char* out, const void* data, size_t size) {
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
    // A log sweep plays only some of its steps: the others hold no reading.
    out += "readings   ";
    for (int c = 0; c < curves_of(g); c++) out += " " + std::to_string(readings_of(g, c));
    out += "\n";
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

// Comment lines first ("# "), then the header row; a step that no curve
// played has no row, and a curve's cells are empty at a step it did not play.
static std::string csv_text(const graph_record& g, const std::string& file, const level_reference& ref) {
    int curves = curves_of(g);
    std::string out = "# Velatone graph file: " + one_line(file) + "\n";
    out += "# level: " + level_meaning(ref) + "\n";
    out += "# empty cells: a curve's value where it has no reading at that step; its level where the value";
    out +=
        ref.g ? " or the reference's at that F-number is at or below silence\n" : " is at or below silence\n";
    out += "step,fnumber,hz";
    for (int c = 0; c < curves; c++) {
        char name[64];
        snprintf(name, sizeof name, ",curve%d,curve%d_db", c, c);
        out += name;
    }
    out += "\n";
    char cell[64];
    for (int s = 0; s < g.steps; s++) {
        bool played = false;
        for (int c = 0; c < curves; c++) played = played || value_at(g, s, c) != NO_READING;
        if (!played) continue;
        int fnum = fnumber_at(g, s);
        snprintf(cell, sizeof cell, "%d,%d,%.1f", s, fnum, hz_of(g, fnum));
        out += cell;
        for (int c = 0; c < curves; c++) {
            int v = value_at(g, s, c);
            double db = 0;
            out += ",";
            if (v != NO_READING) out += std::to_string(v);
            out += ",";
            if (level_at(g, s, c, ref, db)) {
                snprintf(cell, sizeof cell, "%.2f", db);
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

// The command line after the command's name: options first, then FILE
// and, where the command takes one, OUT.
struct arguments {
    int curve = 1;  // --curve N
    bool curve_given = false;
    const char* all = nullptr;          // --all PREFIX
    const char* relative_to = nullptr;  // --relative-to FILE.vel[:CURVE]
    const char* file = nullptr;
    const char* out = nullptr;
};

static bool curve_number(const char* text, int& curve) {
    char* end = nullptr;
    long n = strtol(text, &end, 10);
    if (!*text || *end || n < 1 || n > GRAPH_CURVES) return false;
    curve = (int)n;
    return true;
}

static bool parse_arguments(const std::string& cmd, int argc, char** argv, arguments& a) {
    bool txt = cmd == "txt", levels = txt || cmd == "csv" || cmd == "svg";
    int i = 2;
    for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
        if (txt && strcmp(argv[i], "--curve") == 0 && !a.all && !a.curve_given) {
            if (!curve_number(argv[i + 1], a.curve)) return false;
            a.curve_given = true;
        } else if (txt && strcmp(argv[i], "--all") == 0 && !a.all && !a.curve_given) {
            a.all = argv[i + 1];
        } else if (levels && strcmp(argv[i], "--relative-to") == 0 && !a.relative_to) {
            a.relative_to = argv[i + 1];
        } else {
            return false;
        }
    }
    int left = argc - i;
    int most = cmd == "info" || a.all ? 1 : 2, least = cmd == "png" ? 2 : 1;
    if (left < least || left > most) return false;
    a.file = argv[i];
    a.out = left == 2 ? argv[i + 1] : nullptr;
    return true;
}

// A graph file read whole and checked as the loader checks it; status 1
// with its line on standard error when it is none.
static int read_graph(const char* file, std::vector<uint8_t>& data) {
    std::string error;
    if (!read_input(file, data, error)) return fail(file, error);
    if (const char* problem = graph_file_problem(data.data(), data.size())) return fail(file, problem);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--help") == 0) return emit(nullptr, help_text);
    if (argc == 2 && strcmp(argv[1], "--version") == 0)
        return emit(nullptr, std::string("veltool (") + banner_text + ")\n");
    if (argc >= 2 && strcmp(argv[1], "replay") == 0) return replay_command(argc - 2, argv + 2);
    if (argc < 3) return wrong_arguments();
    std::string cmd = argv[1];
    arguments a;
    bool known = cmd == "info" || cmd == "csv" || cmd == "svg" || cmd == "txt" || cmd == "png";
    if (!known || !parse_arguments(cmd, argc, argv, a)) return wrong_arguments();

    // FILE:CURVE, the curve counted from 1; without one, curve 1.
    std::string ref_name;
    level_reference ref;
    if (a.relative_to) {
        ref_name = a.relative_to;
        size_t colon = ref_name.rfind(':');
        int n = 1;
        if (colon != std::string::npos &&
            ref_name.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
            if (!curve_number(ref_name.c_str() + colon + 1, n)) return wrong_arguments();
            ref_name.erase(colon);
        }
        if (is_dash(ref_name.c_str()) && is_dash(a.file)) return wrong_arguments();
        ref.curve = n - 1;
        ref.name = ref_name;
    }

    std::vector<uint8_t> data, ref_data;
    if (int status = read_graph(a.file, data)) return status;
    graph_record g = parse_record(data);
    graph_record r{};
    if (a.relative_to) {
        if (int status = read_graph(ref_name.c_str(), ref_data)) return status;
        r = parse_record(ref_data);
        ref.g = &r;
        if (ref.curve >= curves_of(r))
            return fail(ref_name, "has no curve " + std::to_string(ref.curve + 1) + " (" +
                                      std::to_string(curves_of(r)) + " in the file)");
        std::string mismatch = reference_mismatch(g, a.file, ref);
        if (!mismatch.empty()) return fail(ref_name, mismatch);
    }

    if (cmd == "info") return emit(nullptr, info_text(g));
    if (cmd == "csv") return emit(a.out, csv_text(g, a.file, ref));
    if (cmd == "svg") return emit(a.out, svg_plot(g, a.file, title_of(a.file), ref));
    if (cmd == "png") return graph_png(data, a.file, a.out);
    if (!a.all) {
        if (a.curve > curves_of(g))
            return fail(a.file, "has no curve " + std::to_string(a.curve) + " (" +
                                    std::to_string(curves_of(g)) + " in the file)");
        return emit(a.out, rew_text(g, a.curve - 1, a.file, title_of(a.file), ref));
    }
    for (int c = 0; c < curves_of(g); c++) {
        std::string name = std::string(a.all) + "_" + std::to_string(c + 1) + ".txt";
        if (int status = emit(name.c_str(), rew_text(g, c, a.file, title_of(a.file), ref))) return status;
    }
    return 0;
}

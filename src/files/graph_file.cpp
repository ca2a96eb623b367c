// Graph files: the recorded curves saved whole and loaded again.
//
// The .vel file, little-endian, 7012 bytes:
//   offset size  content
//        0    2  identification word 0x1A00 (bytes 00 1A)
//        2    2  multi_count (int16)
//        4    2  step_count (int16)
//        6    2  mult_factor truncated: 0 (for 0.5), 1, 2, 4, 8, 16, 32;
//                read back, 0 is 0.5
//        8    2  sweep_stop (F-number; the stop mark comes first)
//       10    2  sweep_start (F-number)
//       12 7000  graph_buf (step s of graph g at 12 + s * 7 + g)
//
// A save is written whole or not at all (wholefile.h): one that fails
// leaves the file that had the name as it was and says why in the error
// report. Names are kept to what the "L" list shows: 55 characters and
// ".vel".
#include "files/graph_file.h"

#include <cstdio>
#include <cstring>

#include "dos.h"
#include "fm/fm.h"
#include "measure/graph_window.h"
#include "measure/sweep.h"
#include "measure/sweep_graph.h"
#include "panel/state.h"
#include "xview/xview.h"

enum { GRAPH_NAMES = 20, GRAPH_NAME_MAX = 59, GRAPH_HEADER = 12 };
// A typed name gets ".vel": longer than this, the list could not show the file.
enum { SAVE_NAME_MAX = GRAPH_NAME_MAX - 4 };
enum { ERROR_FNUM = 1500, ERROR_BLOCK = 5, ERROR_BEEP_MS = 200, ERROR_SHOW_MS = 1500 };

char graph_names[GRAPH_NAMES][64] = {};
static int16_t graph_name_count = 0;

static const char file_ext[] = ".vel";
static const char menu_title[] = " vel  files ";
static const char error_title[] = "error";
static const char error_text[] = " illegal filename!\r\n\r\n";
static const char full_text[] = " disk full!\r\n\r\n";
static const char write_error_text[] = " write error!\r\n\r\n";
static const char denied_text[] = " not allowed!\r\n\r\n";

static void put16(uint8_t* p, int v) {
    p[0] = (uint8_t)(v & 0xFF);
    p[1] = (uint8_t)((v >> 8) & 0xFF);
}

static int16_t get16(const uint8_t* p) { return (int16_t)(p[0] | (p[1] << 8)); }

const char* graph_file_problem(const uint8_t* data, size_t size) {
    if (size < GRAPH_FILE_SIZE) return "shorter than a graph file (7012 bytes)";
    if ((uint16_t)get16(data) != GRAPH_FILE_ID) return "not a graph file (no 00 1A at the start)";
    int16_t multi = get16(data + 2), steps = get16(data + 4);
    if (multi < 0 || multi > GRAPH_CURVES) return "curve count outside 0..7";
    if (steps < 1 || steps > GRAPH_STEPS) return "step count outside 1..1000";
    return nullptr;
}

static void full_name(char* out, size_t size, const char* name) {
    snprintf(out, size, "%s%s", name, file_ext);
}

float stored_multiplier(int stored) { return stored == 0 ? 0.5f : (float)stored; }

bool graph_save(const char* name) {
    int m = (int)mult_factor;
    size_t len = strlen(name);
    char path[XV_TEXTLEN + sizeof file_ext];
    full_name(path, sizeof path, name);
    if (len == 0 || len > SAVE_NAME_MAX) {
        whole_lost("graph file", path, WHOLE_BAD_NAME);
        file_error();
        return false;
    }
    static uint8_t image[GRAPH_FILE_SIZE];
    put16(image, GRAPH_FILE_ID);
    put16(image + 2, multi_count);
    put16(image + 4, step_count);
    put16(image + 6, m);
    put16(image + 8, sweep_stop);
    put16(image + 10, sweep_start);
    memcpy(image + GRAPH_HEADER, graph_buf, sizeof graph_buf);
    if (int cause = write_whole(path, image, sizeof image)) {
        whole_lost("graph file", path, cause);
        file_error(cause);
        return false;
    }
    return true;
}

bool graph_load(const char* name) {
    FILE* f = fopen(name, "rb");
    if (!f) {
        file_error();
        return false;
    }
    // Read whole and checked first, so a damaged file changes nothing.
    static uint8_t image[GRAPH_FILE_SIZE];
    size_t got = fread(image, 1, sizeof image, f);
    fclose(f);
    return graph_take(image, got);
}

bool graph_take(const uint8_t* image, size_t size) {
    if (graph_file_problem(image, size)) {
        file_error();
        return false;
    }
    multi_count = get16(image + 2);
    step_count = get16(image + 4);
    mult_factor = stored_multiplier(get16(image + 6));
    sweep_stop = get16(image + 8);
    sweep_start = get16(image + 10);
    memcpy(graph_buf, image + GRAPH_HEADER, sizeof graph_buf);
    return true;
}

void graph_open(const char* name, const char* title) {
    if (graph_load(name)) graph_show(title);
}

void graph_show(const char* title) {
    snprintf(graph_title, sizeof graph_title, "%s", title);
    xv_settext(graph_win, graph_title);
    draw_graph();
}

static void graph_chosen(xobject* menu) {
    if (menu->sel < 1 || menu->sel > graph_name_count) return;
    const char* name = graph_names[menu->sel - 1];
    graph_open(name, name);
}

void graph_list() {
    ffblk ff;
    graph_name_count = 0;
    for (int found = findfirst("*.vel", &ff, FA_NORMAL); found == 0 && graph_name_count < GRAPH_NAMES;
         found = findnext(&ff)) {
        size_t len = strlen(ff.ff_name);
        if (len > GRAPH_NAME_MAX) continue;
        memcpy(graph_names[graph_name_count], ff.ff_name, len + 1);
        graph_name_count++;
    }
    if (graph_name_count == 0) return;

    xobject* before = xv_last;
    xobject* menu = xv_create(XV_MENU);
    snprintf(menu->text, sizeof menu->text, "%s", menu_title);
    for (int i = 0; i < graph_name_count; i++) xv_additem(graph_names[i]);
    menu->action = graph_chosen;
    xv_popup(menu);
    farfree(menu);
    xv_last = before;
}

void save_entered(xobject* field) {
    if (!graph_save(field->buf)) return;
    xv_close(save_win);
    xv_settext(graph_win, graph_title);
}

static const char* cause_text(int cause) {
    switch (cause) {
        case WHOLE_FULL: return full_text;
        case WHOLE_WRITE_ERROR: return write_error_text;
        case WHOLE_DENIED: return denied_text;
        default: return error_text;
    }
}

void file_error(int cause) {
    xv_show(err_win);
    xv_settext(err_win, error_title);
    fm_set_fnum(1, ERROR_FNUM);
    fm_set_block(1, ERROR_BLOCK);
    xv_print(err_panel, cause_text(cause));
    for (int i = 0; i < 2; i++) {
        fm_key_on(1);
        delay(ERROR_BEEP_MS);
        fm_key_off(1);
        delay(ERROR_BEEP_MS);
    }
    delay(ERROR_SHOW_MS);
    xv_close(err_win);
    fm_set_fnum(1, freq_number);
    fm_set_block(1, mult_item);
}

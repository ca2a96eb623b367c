// The machine's own interfaces between its parts: clock, screen, keyboard,
// mouse, bus and sound, host. The system never includes this header; it
// sees only the headers in include/.
//
// Owners: clock, settings, bios/ and host/headless implement their sections;
// bgi/ implements pc::screen; bus/ implements pc::bus and pc::sound (the
// card's DSP in bus/card_dsp.cpp, what it hears in bus/card_input.cpp, the
// output mixed and recorded in bus/sound_out.cpp); host/sdl implements
// make_sdl_host;
// boot.cpp builds the machine from them, called by the entry point
// boot_main.cpp.
#pragma once
#include <cstdint>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace pc {

// ---- settings (settings.cpp) ----------------------------------------------
// The environment read once at start. Every value is checked before the run
// starts; a bad one is a one-line error and exit status 2.
struct Settings {
    bool headless = false;                // VELATONE_VIDEO
    std::string script;                   // VELATONE_SCRIPT
    bool output_device = true;            // VELATONE_OUTPUT: device (or device:NAME) or none
    bool output_named = false;            // VELATONE_OUTPUT given as device or device:NAME
    std::string output_name;              // device:NAME: the output device's name
    std::string record;                   // VELATONE_RECORD: WAV path, empty for none
    std::string input = "";               // VELATONE_INPUT as given ("" = default), device:NAME as device
    std::string input_name;               // device:NAME: the capture device's name
    std::string dut;                      // VELATONE_DUT as given
    unsigned long heap = 8ul << 20;       // VELATONE_HEAP
    bool mouse_driver = true;             // VELATONE_MOUSE
    std::string printer;                  // VELATONE_PRINTER as given ("" = default)
    std::string portlog;                  // VELATONE_PORTLOG path, empty for none
    int scale = SCALE_AUTO;               // VELATONE_SCALE: a whole factor, SCALE_AUTO or SCALE_FIT
    static constexpr int SCALE_AUTO = 0;  // the largest whole factor that fits the desktop
    static constexpr int SCALE_FIT = -1;  // any size, the picture filling it, aspect kept
};
// Every VELATONE_ variable the machine reads, one row each, in the order
// --help lists them: read_settings takes each name from here.
enum class Var { VIDEO, SCRIPT, SCALE, OUTPUT, RECORD, INPUT, DUT, HEAP, MOUSE, PRINTER, PORTLOG, COUNT };
inline constexpr const char* VAR_NAMES[] = {
    "VELATONE_VIDEO",  "VELATONE_SCRIPT",  "VELATONE_SCALE",   "VELATONE_OUTPUT",
    "VELATONE_RECORD", "VELATONE_INPUT",   "VELATONE_DUT",     "VELATONE_HEAP",
    "VELATONE_MOUSE",  "VELATONE_PRINTER", "VELATONE_PORTLOG",
};
static_assert(std::size(VAR_NAMES) == size_t(Var::COUNT));
constexpr const char* name_of(Var v) { return VAR_NAMES[size_t(v)]; }
// Reads the VELATONE_ variables; false with a message when one is bad.
bool read_settings(Settings& out, std::string& error);
const Settings& settings();
void keep_settings(const Settings& s);  // boot_machine: what settings() returns

// ---- clock (clock.cpp) ----------------------------------------------------
// Machine time in microseconds. Virtual mode never waits for the wall clock;
// real mode is kept in step with it by the host.
namespace clock {
uint64_t now();
void advance(uint64_t us);         // delay(): passes every host deadline it spans
void port_access();                // 1 us, and the program is not waiting
void poll(bool input_waiting);     // 10 us; a run of polls with nothing waiting means the
                                   // program waits: the host is asked for input
void block();                      // getch with an empty buffer: wait for input
void set_deadline(uint64_t t_us);  // the host wants on_deadline() when time reaches t_us
void jump_to(uint64_t t_us);       // host only: move time forward while waiting
uint64_t deadline();               // the deadline now set (max when none)
}  // namespace clock
// How a host keeps time. boot_machine installs the host and sets deadline 0,
// so on_deadline() is called at the first movement of the clock; from then on
// the host must set its next deadline inside every on_deadline() call, or it
// is never called again.
// - on_deadline(now): deliver the input due by now (keyboard::push,
//   mouse::set_position/set_buttons, keyboard::ctrl_break), then set_deadline.
//   A real-time host also keeps step here: sleep while machine time is ahead
//   of the wall clock, jump_to() when the wall clock is ahead, and keep a
//   deadline every few ms so sound and screen are served inside long delays.
// - wait_input(): the program does nothing but poll. A virtual host jumps the
//   clock (jump_to) to its next deadline; a real-time host blocks until an
//   event arrives or its next deadline is due (then jump_to that time, or to
//   the wall clock), delivering what arrived before returning. Returning with
//   nothing delivered is allowed: the program polls again.

// ---- host (host/) ---------------------------------------------------------
class Host {
public:
    virtual ~Host() = default;
    // Machine time has reached the deadline the host set: deliver input due
    // by now (script lines, window events), keep real time, present the screen.
    virtual void on_deadline(uint64_t now_us) = 0;
    // The program only polls: block until there is input (real mode) or jump
    // to the next script line (virtual mode; ends the run when none is left).
    virtual void wait_input() = 0;
    // The program ends: last frames, close devices.
    virtual void shutdown() = 0;
    virtual bool real_time() const = 0;
};
Host& host();
void set_host(std::unique_ptr<Host> h);
// Headless host with the script of the settings; false with a message
// (file:line: what) when the script is bad.
std::unique_ptr<Host> make_headless_host(const std::string& script, std::string& error);
// A headless host without a script, for tools and in-process tests: no input
// ever comes from it; getch with an empty buffer, or 2 s of machine time
// spent only polling, ends the run with status 4.
std::unique_ptr<Host> make_offscreen_host();
// SDL host; null with a message when there is no display or a sound device
// the user named does not open.
std::unique_ptr<Host> make_sdl_host(std::string& error);
// --list-devices: the sound driver and every output and capture device on
// standard output, the defaults marked; needs no display.
void list_sound_devices();

// The program's name and version as it handed them to boot: the window's title.
const char* program_version();

// Ends the run from anywhere: host shutdown, sound flushed, then exit. Only
// when the program itself ends (dos_exit, its entry returning) is a print
// job still coming in handed on as it stands; any other end (a signal, the
// window closed, the script run out, a fault) drops it, said on standard
// error.
[[noreturn]] void end_run(int status);

// An output of the run could not be written (a save, a picture, the print
// job, the recording, the port log): one line on standard error, the
// program's name before what. A headless run that would end with 0, or
// with 4 when its script ran out, ends with STATUS_OUTPUT_LOST instead.
constexpr int STATUS_OUTPUT_LOST = 5;
void output_lost(const std::string& what);
// Text as an error line may show it: control characters, C1 controls and
// bytes that are no UTF-8 as escapes (\n, \e, \x9b), so that a value
// cannot move the cursor or colour the terminal.
std::string shown(const std::string& text);

// ---- screen (bgi/) --------------------------------------------------------
namespace screen {
constexpr int WIDTH = 640, HEIGHT = 480;       // graphics mode
constexpr int TEXT_COLS = 80, TEXT_ROWS = 25;  // text mode, 8 x 16 cells
constexpr int TEXT_WIDTH = 640, TEXT_HEIGHT = 400;
void reset();      // power on: text mode, cleared
bool text_mode();  // which mode the host shows
int width();       // 640
int height();      // 480 in graphics, 400 in text mode
// What the screen shows now, as 8-bit RGB triples, width() * height() * 3 bytes.
void render_rgb(uint8_t* out);
// Changes whenever anything shown changes (pixels, palette, text, mode).
uint64_t generation();
// Graphics framebuffer: one colour index (0..15) per pixel, row-major.
const uint8_t* framebuffer();
// Current palette as RGB (16 entries).
void palette_rgb(uint8_t out[16][3]);
// Standard output of the program in text mode.
void stdout_write(const char* text, size_t n);
}  // namespace screen

// ---- keyboard and mouse (bios/) -------------------------------------------
namespace keyboard {
bool push(uint16_t word);  // false when the 15-key buffer is full
bool empty();
void set_shift(uint8_t flags);  // Alt/Ctrl/Shift and lock bits (KB_* in bios.h)
uint8_t shift();
void ctrl_break();  // Ctrl-Break: calls the program's handler
void reset();       // power on: empty buffer, no flags, no handler
}  // namespace keyboard
namespace mouse {
void set_position(int x, int y);  // screen pixels
void set_buttons(int bits);       // 1 left, 2 right, 4 middle
bool driver_present();            // false with VELATONE_MOUSE=none
bool pointer_shown();             // the host draws its own pointer while shown
int x();
int y();
void on_set_position(void (*fn)(int x, int y));  // the host warps its pointer
int buttons();
void reset(bool driver);  // power on: centred, no buttons, hidden
}  // namespace mouse

// ---- bus and sound (bus/) -------------------------------------------------
namespace bus {
// Checks and opens VELATONE_OUTPUT, _RECORD, _INPUT, _DUT, _PRINTER, _PORTLOG.
// A failed configure closes and removes the files it created.
bool configure(const Settings& s, std::string& error);
// The run does not start after all: the same for a configure that worked.
void abandon_start();
uint8_t in(uint16_t port);
void out(uint16_t port, uint8_t value);
void finish();  // end of run: recording and printer job flushed
// Tests: called for every port access (after a write, after a read with the
// value read); null to stop.
void set_trace(void (*fn)(uint64_t t_us, bool write, uint16_t port, uint8_t value));
}  // namespace bus
namespace sound {
constexpr int RATE = 49716;  // the chip's own rate, 3579545 / 72
// Renders the output (FM and speaker) up to machine time t_us.
void render_until(uint64_t t_us);
// Real mode: the host takes what has been rendered, at 49716 Hz, to play it.
size_t take(int16_t* out, size_t max);
void set_device_output(bool on);  // false: nothing is kept for take()
void silence();                   // window closed: the chip is keyed off
// Captured input from the host's capture device, unsigned 8-bit at rate,
// arriving now in machine time; capture_buffer tells the frames of the
// device's buffer, the size of the chunks it arrives in.
void push_capture(const uint8_t* samples, size_t n, int rate);
void capture_buffer(size_t frames);
// Frames the card's reading trails the newest captured sample by, now.
double capture_trail();
void capture_lost();  // the capture device went away: loopback from now on
// The host closes a capture device nobody listens to; a reading then waits
// (sb_input_waiting) and asks for it (capture_wanted) until chunks come again.
void capture_sleep();
bool capture_wanted();
uint64_t capture_read_at();  // machine time of the card's last reading of it
// How long a change of the tone takes to reach the card's reading through
// the devices. measured: the round trip as timed; otherwise the part of
// the output's queue and buffer the host knows, from which the card makes
// a guess that covers a sound server's own buffers too.
void input_delay(double ms, bool measured);
// The host saw the capture skip (a gap in what it delivered) or the output
// run dry; counted for sb_input_gaps and sb_output_gaps.
void capture_gap();
void output_gap();
}  // namespace sound

}  // namespace pc

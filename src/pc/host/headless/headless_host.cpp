// The headless host: no window, virtual time, input from a script. Each line
// is a deadline on the machine clock, so it lands at its own time even in
// the middle of a delay; a program that only waits jumps straight to it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "pc/boot.h"
#include "pc/host/headless/script.h"
#include "wholefile.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr int STATUS_SCRIPT_ENDED = 4;
constexpr size_t MAX_SCRIPT_BYTES = 4u << 20;

class HeadlessHost final : public Host {
public:
    explicit HeadlessHost(script::Script s) : script_(std::move(s)) {}

    void on_deadline(uint64_t now_us) override {
        while (next_ < script_.events.size() && script_.events[next_].t_us <= now_us)
            perform(script_.events[next_++]);
        if (next_ < script_.events.size()) {
            clock::set_deadline(script_.events[next_].t_us);
        } else if (now_us > script_.end_us) {
            std::fputs("velatone: input script ended\n", stderr);
            end_run(STATUS_SCRIPT_ENDED);
        } else {
            clock::set_deadline(script_.end_us + 1);  // the first instant past the end
        }
    }

    void wait_input() override {
        uint64_t due_us = clock::deadline();
        if (due_us == std::numeric_limits<uint64_t>::max()) due_us = clock::now();
        if (due_us <= clock::now())
            on_deadline(clock::now());
        else
            clock::jump_to(due_us);
    }

    void shutdown() override {}
    bool real_time() const override { return false; }

private:
    void perform(const script::Event& e) {
        switch (e.kind) {
            case script::Kind::KEY:
                keyboard::push(e.word);  // a full buffer drops it, as the BIOS does
                break;
            case script::Kind::CTRL_BREAK: keyboard::ctrl_break(); break;
            case script::Kind::MOVE: mouse::set_position(e.x, e.y); break;
            case script::Kind::DOWN: mouse::set_buttons(mouse::buttons() | e.button); break;
            case script::Kind::UP: mouse::set_buttons(mouse::buttons() & ~e.button); break;
            case script::Kind::LOCK: {
                uint8_t f = keyboard::shift();
                keyboard::set_shift(e.on ? uint8_t(f | e.lock) : uint8_t(f & ~e.lock));
                break;
            }
            case script::Kind::SHOT:
                if (int cause = write_png(e.path.c_str(), 0, 0, screen::width(), screen::height()))
                    output_lost("line " + std::to_string(e.line) + ": cannot write the screenshot \"" +
                                e.path + "\": " + whole_cause(cause));
                break;
        }
    }

    script::Script script_;
    size_t next_ = 0;
};

// Tools and in-process tests: nothing ever arrives from the host. A few
// idle polls in a row are harmless; a program that does nothing else for 2 s of
// machine time waits for input that cannot come, and the run ends.
class OffscreenHost final : public Host {
public:
    void on_deadline(uint64_t) override {}
    void wait_input() override {
        uint64_t now_us = clock::now();
        if (now_us - last_wait_us_ > IDLE_GAP_US) idle_since_us_ = now_us;
        last_wait_us_ = now_us;
        if (now_us - idle_since_us_ >= IDLE_END_US) {
            std::fputs("velatone: input script ended\n", stderr);
            end_run(STATUS_SCRIPT_ENDED);
        }
    }
    void shutdown() override {}
    bool real_time() const override { return false; }

private:
    static constexpr uint64_t IDLE_GAP_US = 1000;     // waits this close: nothing else ran
    static constexpr uint64_t IDLE_END_US = 2000000;  // 2 s of such polling
    uint64_t last_wait_us_ = 0;
    uint64_t idle_since_us_ = 0;
};

// Read whole, but no further than any script could need: /dev/zero or an
// endless pipe is refused instead of eating memory.
bool read_script(const std::string& path, std::string& text, std::string& error) {
    const std::string what = "velatone: cannot read the input script \"" + path + "\"";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = what + " (" + std::strerror(errno) + ")";
        return false;
    }
    char buf[1 << 16];
    size_t got;
    while (text.size() <= MAX_SCRIPT_BYTES && (got = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, got);
    bool failed = std::ferror(f);
    int err = errno;
    std::fclose(f);
    if (failed) {
        error = what + " (" + std::strerror(err) + ")";
        return false;
    }
    if (text.size() > MAX_SCRIPT_BYTES) {
        error = what + ": longer than " + std::to_string(MAX_SCRIPT_BYTES >> 20) + " MiB";
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<Host> make_headless_host(const std::string& path, std::string& error) {
    std::string text;
    if (!read_script(path, text, error)) return nullptr;
    script::Script s;
    if (!script::parse(text, path, s, error)) {
        error = "velatone: " + error;
        return nullptr;
    }
    return std::make_unique<HeadlessHost>(std::move(s));
}

std::unique_ptr<Host> make_offscreen_host() { return std::make_unique<OffscreenHost>(); }

}  // namespace pc

// The system (app, fm, measure, files, xview) may include the standard
// library, its own headers and the machine's DOS-style headers in
// src/pc/include; never SDL, libpng or anything else of the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const SYSTEM_FOLDERS[] = {"app", "fm", "measure", "files", "xview"};

// True when the header named in an include is the machine's, but not one
// of its public headers: written with a "pc/" prefix other than
// "pc/include/", or a bare name of a file under src/pc outside src/pc/include.
bool machine_internal(const fs::path& src, const std::string& name) {
    if (name.rfind("pc/", 0) == 0) return name.rfind("pc/include/", 0) != 0;
    if (fs::exists(src / "pc" / "include" / name)) return false;
    for (const auto& e : fs::recursive_directory_iterator(src / "pc")) {
        const fs::path rel = fs::relative(e.path(), src / "pc");
        if (e.is_regular_file() && *rel.begin() != "include" && e.path().filename() == name) return true;
    }
    return false;
}

bool third_party(const std::string& name) {
    static const std::regex forbidden(R"(^(SDL2?/|SDL[_.]|png\.h$|pngconf\.h$|X11/))", std::regex::icase);
    return std::regex_search(name, forbidden);
}

// Every forbidden include under src/<folder> for the system's folders, as
// "file: header".
std::vector<std::string> forbidden_includes(const fs::path& src) {
    static const std::regex include_line(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<std::string> found;
    for (const char* folder : SYSTEM_FOLDERS) {
        const fs::path dir = src / folder;
        if (!fs::exists(dir)) continue;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path());
            std::string line;
            std::smatch m;
            while (std::getline(in, line)) {
                if (!std::regex_search(line, m, include_line)) continue;
                const std::string name = m[1];
                if (third_party(name) || machine_internal(src, name))
                    found.push_back(fs::relative(e.path(), src).string() + ": " + name);
            }
        }
    }
    return found;
}

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

}  // namespace

TEST(Layering, TheSystemIncludesNoMachineInternalsAndNoSdl) {
    const std::vector<std::string> found = forbidden_includes(fs::path(SOURCE_DIR) / "src");
    std::string list;
    for (const auto& f : found) list += "\n  " + f;
    EXPECT_TRUE(found.empty()) << "forbidden includes in the system:" << list;
}

// The check itself: a small tree with one allowed and each kind of forbidden
// include, so a check that has gone blind fails here.
TEST(Layering, TheCheckNamesEachForbiddenFileAndHeader) {
    const fs::path root = fs::path(BUILD_DIR) / "layering_fixture" /
                          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root);
    const fs::path src = root / "src";
    write(src / "pc/include/graphics.h", "");
    write(src / "pc/machine.h", "");
    write(src / "pc/bus/bus_devices.h", "");
    write(src / "app/good.cpp", "#include <graphics.h>\n#include \"xview/xview.h\"\n#include <cstdio>\n");
    write(src / "app/sdl.cpp", "#include <SDL.h>\n");
    write(src / "measure/sdl2.cpp", "  #  include <SDL2/SDL_audio.h>\n");
    write(src / "files/png.cpp", "#include <png.h>\n");
    write(src / "fm/machine.cpp", "#include \"pc/machine.h\"\n");
    write(src / "xview/bus.cpp", "#include \"bus_devices.h\"\n");
    std::vector<std::string> found = forbidden_includes(src);
    std::sort(found.begin(), found.end());
    const std::vector<std::string> expected = {
        "app/sdl.cpp: SDL.h",
        "files/png.cpp: png.h",
        "fm/machine.cpp: pc/machine.h",
        "measure/sdl2.cpp: SDL2/SDL_audio.h",
        "xview/bus.cpp: bus_devices.h",
    };
    EXPECT_EQ(found, expected);
    fs::remove_all(root);
}

// The system (app, fm, panel, measure, files, xview) may include the
// standard library, its own headers and the machine's DOS-style headers in
// src/pc/include; never SDL, libpng, anything else of the machine, or the
// toolkit's private header outside the toolkit. And the measurements and the
// files sit below the application: they take the state they share with it
// from panel/, and no system folder but app/ includes an app/ header.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const SYSTEM_FOLDERS[] = {"app", "fm", "panel", "measure", "files", "xview"};
const char* const BELOW_APP_FOLDERS[] = {"fm", "panel", "measure", "files", "xview"};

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

// A quoted or bracketed name reaching into src/app: written "app/..." or
// as a path from the including file that leads there.
bool from_app(const fs::path& src, const fs::path& file, const std::string& name) {
    if (name.rfind("app/", 0) == 0) return true;
    const fs::path rel =
        (file.parent_path() / name).lexically_normal().lexically_relative(src.lexically_normal());
    return !rel.empty() && *rel.begin() == "app";
}

// Every include under src/<folder> for the given folders that breaks the
// rule, as "file: header".
template <typename Folders, typename Rule>
std::vector<std::string> includes_breaking(const fs::path& src, const Folders& folders, Rule breaks) {
    static const std::regex include_line(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<std::string> found;
    for (const char* folder : folders) {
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
                if (breaks(e.path(), name))
                    found.push_back(fs::relative(e.path(), src).string() + ": " + name);
            }
        }
    }
    return found;
}

// The toolkit's own state: only the toolkit itself may see it.
bool toolkit_private(const fs::path& src, const fs::path& file, const std::string& name) {
    if (fs::path(name).filename() != "xview_private.h") return false;
    const fs::path rel = file.lexically_normal().lexically_relative(src.lexically_normal());
    return rel.empty() || *rel.begin() != "xview";
}

std::vector<std::string> forbidden_includes(const fs::path& src) {
    return includes_breaking(src, SYSTEM_FOLDERS, [&](const fs::path& file, const std::string& name) {
        return third_party(name) || machine_internal(src, name) || toolkit_private(src, file, name);
    });
}

std::vector<std::string> app_includes_below_app(const fs::path& src) {
    return includes_breaking(src, BELOW_APP_FOLDERS, [&](const fs::path& file, const std::string& name) {
        return from_app(src, file, name);
    });
}

std::string listed(const std::vector<std::string>& found) {
    std::string list;
    for (const auto& f : found) list += "\n  " + f;
    return list;
}

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// An empty tree of the test's own in the build directory.
fs::path fixture_root() {
    const fs::path root = fs::path(BUILD_DIR) / "layering_fixture" /
                          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root);
    return root;
}

}  // namespace

TEST(Layering, TheSystemIncludesNoMachineInternalsAndNoSdl) {
    const std::vector<std::string> found = forbidden_includes(fs::path(SOURCE_DIR) / "src");
    EXPECT_TRUE(found.empty()) << "forbidden includes in the system:" << listed(found);
}

TEST(Layering, NothingBelowTheApplicationIncludesItsHeaders) {
    const std::vector<std::string> found = app_includes_below_app(fs::path(SOURCE_DIR) / "src");
    EXPECT_TRUE(found.empty()) << "app/ headers below the application:" << listed(found);
}

// The check itself: a small tree with one allowed and each kind of forbidden
// include, so a check that has gone blind fails here.
TEST(Layering, TheCheckNamesEachForbiddenFileAndHeader) {
    const fs::path root = fixture_root();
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
    write(src / "xview/own.cpp", "#include \"xview/xview_private.h\"\n");
    write(src / "measure/peek.cpp", "#include \"xview/xview_private.h\"\n");
    std::vector<std::string> found = forbidden_includes(src);
    std::sort(found.begin(), found.end());
    const std::vector<std::string> expected = {
        "app/sdl.cpp: SDL.h",
        "files/png.cpp: png.h",
        "fm/machine.cpp: pc/machine.h",
        "measure/peek.cpp: xview/xview_private.h",
        "measure/sdl2.cpp: SDL2/SDL_audio.h",
        "xview/bus.cpp: bus_devices.h",
    };
    EXPECT_EQ(found, expected);
    fs::remove_all(root);
}

TEST(Layering, TheAppCheckNamesEachFileAndHeader) {
    const fs::path root = fixture_root();
    const fs::path src = root / "src";
    write(src / "app/generator.h", "");
    write(src / "app/front_panel.cpp", "#include \"app/generator.h\"\n");
    write(src / "measure/good.cpp",
          "#include \"panel/state.h\"\n#include \"measure/sweep.h\"\n#include <cstdio>\n");
    write(src / "measure/sweep.cpp", "#include \"app/front_panel.h\"\n");
    write(src / "files/relative.cpp", " # include \"../app/generator.h\"\n");
    write(src / "files/nested/deep.cpp", "#include <app/seven_segment.h>\n");
    write(src / "panel/state.cpp", "#include \"app/front_panel.h\"\n");
    write(src / "fm/fm.cpp", "#include \"app/generator.h\"\n");
    std::vector<std::string> found = app_includes_below_app(src);
    std::sort(found.begin(), found.end());
    const std::vector<std::string> expected = {
        "files/nested/deep.cpp: app/seven_segment.h",
        "files/relative.cpp: ../app/generator.h",
        "fm/fm.cpp: app/generator.h",
        "measure/sweep.cpp: app/front_panel.h",
        "panel/state.cpp: app/front_panel.h",
    };
    EXPECT_EQ(found, expected);
    fs::remove_all(root);
}

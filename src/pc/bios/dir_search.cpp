// DOS find first / find next over a Linux directory. The matches are taken
// whole at findfirst and handed out in byte order of their names, so a search
// is stable while the system writes files between its calls.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "dos.h"

namespace pc {
namespace {

struct Found {
    std::string name;
    long size;
    bool directory;
    std::time_t mtime;
};

struct Search {
    std::vector<Found> found;
    size_t next = 0;
};

// One search per ffblk, as DOS keeps its state in the caller's block.
std::map<const ffblk*, Search> g_searches;

char fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// * and ? wildcards, case-insensitive.
bool matches(const char* pat, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pat == '*') {
            star = pat++;
            resume = name;
        } else if (*pat == '?' || (*pat && fold(*pat) == fold(*name))) {
            ++pat;
            ++name;
        } else if (star) {
            pat = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pat == '*') ++pat;
    return *pat == '\0';
}

// DOS packed time and date of a file.
void pack_time(std::time_t t, ffblk* f) {
    std::tm tm{};
    localtime_r(&t, &tm);
    int year = std::max(tm.tm_year + 1900 - 1980, 0);
    f->ff_ftime = static_cast<unsigned short>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    f->ff_fdate = static_cast<unsigned short>(year << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

int hand_out(ffblk* f) {
    auto it = g_searches.find(f);
    if (it == g_searches.end()) return -1;
    Search& s = it->second;
    if (s.next >= s.found.size()) {
        g_searches.erase(it);
        f->ff_search = nullptr;
        return -1;
    }
    const Found& m = s.found[s.next++];
    std::memset(f->ff_reserved, 0, sizeof f->ff_reserved);
    f->ff_attrib = static_cast<char>(m.directory ? FA_DIREC : FA_ARCH);
    pack_time(m.mtime, f);
    f->ff_fsize = m.size;
    std::snprintf(f->ff_name, sizeof f->ff_name, "%s", m.name.c_str());
    f->ff_search = &s;
    return 0;
}

}  // namespace
}  // namespace pc

int findfirst(const char* pathname, ffblk* f, int attrib) {
    using namespace pc;
    namespace fs = std::filesystem;
    g_searches.erase(f);
    f->ff_search = nullptr;
    std::string path = pathname ? pathname : "";
    std::replace(path.begin(), path.end(), '\\', '/');
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    if (pattern.empty()) return -1;

    Search s;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!matches(pattern.c_str(), name.c_str())) continue;
        std::error_code e2;
        bool is_dir = it->is_directory(e2);
        // Ordinary files always; directories only when asked for, as in DOS.
        if (is_dir ? !(attrib & FA_DIREC) : !it->is_regular_file(e2)) continue;
        Found m{name, 0, is_dir, 0};
        if (!is_dir) m.size = static_cast<long>(it->file_size(e2));
        auto wt = it->last_write_time(e2);
        if (!e2)
            m.mtime = std::chrono::system_clock::to_time_t(
                std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                    fs::file_time_type::clock::to_sys(wt)));
        s.found.push_back(std::move(m));
    }
    if (s.found.empty()) return -1;
    std::sort(s.found.begin(), s.found.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
    g_searches[f] = std::move(s);
    return hand_out(f);
}

int findnext(ffblk* f) { return pc::hand_out(f); }

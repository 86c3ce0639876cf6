// Scratch folders of a test program, removed at its exit.
#include "tempdir.h"
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <vector>

namespace {

// Makes uniquely named folders with mkdtemp, notes their paths in a list, and deletes the listed
// trees from an exit handler that is registered along with the first folder. A separate helper
// reads a file into a string.
std::vector<std::string>* Made;
pid_t MadeBy;

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

void RemoveMade() {
    if (!Made || getpid() != MadeBy) return;
    // FTW_DEPTH visits the contents before their folder, because remove() fails on a folder that
    // still holds something. FTW_PHYS keeps the walk from following links out.
    for (const std::string& dir : *Made) nftw(dir.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

std::string TestTempDir(const char* name) {
    std::string pattern = std::string("/tmp/cdu-") + name + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) return "";
    if (!Made) {
        Made = new std::vector<std::string>();
        MadeBy = getpid();
        atexit(RemoveMade);
    }
    Made->push_back(buf.data());
    return buf.data();
}

std::string FileText(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
    }
    return text;
}

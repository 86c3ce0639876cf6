// The command line: the input is split at NUL bytes into arguments after the
// program name; every device name it gives is also checked as the port
// set-up would check it, and every --set is applied to the settings in
// memory as the settings command applies it (then shown by name).
#include "harness.h"
#include "app/mode.h"
#include "platform/options.h"
#include "platform/serialdev.h"
#include "app/cycle.h"
#include "app/settings.h"
#include "app/settingsnames.h"
#include "tui/keys.h"
#include "serial/uart.h"
#include <cstdio>
#include <string>
#include <vector>

int16_t ImMode = 0;

enum { ARGS_MAX = 24 };

static FILE* Sink;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzInit();
    Sink = fopen("/dev/null", "w");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"cdu"};
    std::string word;
    for (size_t i = 0; i < size && words.size() < ARGS_MAX; i++) {
        if (data[i]) word += (char)data[i];
        else words.push_back(word), word.clear();
    }
    if (!word.empty() && words.size() < ARGS_MAX) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    CommandLine line;
    int result = ParseCommandLine((int)words.size(), argv.data(), &line, "cdu", "3.11", Sink, Sink);
    if (result == OPT_OK) {
        static const int Choices[4] = {0, 1, 3, 4};
        char err[256];
        for (int c = 0; c < 4; c++) {
            if (!line.ComGiven[c]) continue;
            SetPortDevice(Choices[c], line.ComDevice[c]);
            SerDevCheckName(line.ComDevice[c], err, sizeof err);
        }
        ResetPortDevices();
        // A refused file name opens a box: a line, answered without a cycle.
        Unattended = 1;
        KeyWaitCycle = [] {};
        BoxLineHook = [](int, const char*) {};
        SettingsDefaults(&Settings);
        ImMode = (int16_t)(size > 0 && (data[0] & 1));
        for (int i = 0; i < line.SetCount; i++) SetSettingByName(line.Set[i], err, sizeof err);
        ApplySettings();
        if (line.ShowSettings) ShowSettings(Sink);
        ImMode = 0;
    }
    return 0;
}

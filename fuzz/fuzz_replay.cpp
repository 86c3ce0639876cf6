// Replay files named on the command line: fed into the rings as the ports
// would, through assembly, dispatch and the decoders, one file or two.
//
// Input: byte 0 chooses where the input splits into two files (0: one file,
// the rest of the input); the rest is the file content.
#include "harness.h"
#include "app/mode.h"

int16_t ImMode = 0;

enum { REPLAY_IDLES = 40 };   // long enough for a small file to come round again

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    FuzzScript s;
    std::string rest((const char*)data + 1, size - 1);
    size_t split = data[0] ? rest.size() * data[0] / 256 : rest.size();
    s.ReplayFiles.push_back(rest.substr(0, split));
    if (data[0]) s.ReplayFiles.push_back(rest.substr(split));
    s.MinIdle = REPLAY_IDLES;
    FuzzRunProgram(s);
    return 0;
}

// The settings screen harness (see screen_harness.h).
#include "screen_harness.h"
#include "program_harness.h"
#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "app/startup.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "protocol/Request.h"
#include "protocol/framing.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "serial/uart.h"
#include "simdevice.h"
#include "simunit.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui_harness.h"
#include "tempdir.h"
#include <stdlib.h>
#include <unistd.h>

static const KeyStep* Script;
static int ScriptAt;
static double StepTypedAt;   // program time at which the step before was typed

std::string ScreenTest::Screen() {
    char buf[CON_ROWS * (CON_COLS + 1) + 1];
    ConDumpText(buf, sizeof buf);
    return buf;
}

// Types the next step's keys once its text is on the screen and the keys
// of the step before were all taken.
// A send awaiting its acknowledgement (or just answered) or a fetch under
// way: keys typed now would go to the wait, which beeps at them. Keys for a
// box that is open (a wait's own box, a message) are typed at once, except
// while communication is being established (its box takes Esc as giving up).
static int Waiting() {
    for (int p = 0; p < 2; p++) {
        for (int i = 0; i < SendTable[p].HighWater; i++)
            if (SendTable[p].Slots[i].State == SLOT_AWAITED || SendTable[p].Slots[i].State == SLOT_ANSWERED)
                return 1;
        for (int i = 0; i < Request[p].HighWater; i++)
            if (Request[p].Entries[i].State == REQ_AWAITED || Request[p].Entries[i].State == REQ_ARRIVED)
                return 1;   // GETDATA frees its entries when it returns
    }
    return 0;
}

static long Cycles;
static int64_t StartMs;
enum { SCRIPT_LIMIT_MS = 600000, SCRIPT_LIMIT_CYCLES = 3000000 };

static void FollowScript() {
    // A script that the screen never follows ends in Esc keys, not in a hang.
    if (++Cycles > SCRIPT_LIMIT_CYCLES || PlatMillis() - StartMs > SCRIPT_LIMIT_MS) {
        if (Cycles % 1000 == 0) {
            if (Script) ADD_FAILURE() << "script stuck at step " << ScriptAt << " after " << Cycles << " cycles, "
                                      << PlatMillis() - StartMs << " ms\n" << ScreenTest::Screen();
            Script = nullptr;
            PlatKeyQueuePush(KEY_ESC);
        }
        return;
    }
    if (!Script || !Script[ScriptAt].Wait || KeyReady()) return;
    if (EstablishRunning || (SaveStackDepth() == 0 && Waiting())) return;
    const char* wait = Script[ScriptAt].Wait;
    if (wait[0] == '@') {
        if (timenow < StepTypedAt + atof(wait + 1)) return;
    } else if (ScreenTest::Screen().find(wait) == std::string::npos) {
        return;
    }
    if (Script[ScriptAt].Do) Script[ScriptAt].Do();
    for (const int* k = Script[ScriptAt].Keys; *k; k++) PlatKeyQueuePush(*k);
    StepTypedAt = timenow;
    ScriptAt++;
}

void ScreenTest::StartWith(const char* model) {
    SettingsPath = TestTempDir("screens") + "/CDU.DEF";
    SettingsDefaults(&Settings);
    Settings.DataPort = 2;   // data on the CDU port: one unit, one port
    BuildSettingsFileName("x", SettingsPath.c_str());
    ASSERT_EQ(WriteSettings(), 1);
    std::string device = std::string("sim:") + model;
    ASSERT_TRUE(SetPortDevice(0, device.c_str()));
    FreshProgramState();
    FatalNoWait = 1;
    FatalCount = 0;
    StartUp("cdu", SettingsPath.c_str(), 0, nullptr);
    Unit = SerialSimUnit(0);
    ASSERT_NE(Unit, nullptr);
    WaitKeyFor(20.0f);   // the start-up's output commands, one by one
    Seen = SimUnitReceivedCount(Unit);
    HarnessStart();
}

int ScreenTest::Run(int (*screen)(int16_t), const KeyStep* steps) {
    Script = steps;
    ScriptAt = 0;
    StepTypedAt = timenow;
    Cycles = 0;
    StartMs = PlatMillis();
    HarnessProbe = FollowScript;
    int r = screen(0);
    HarnessProbe = nullptr;
    return r;
}

int ScreenTest::StepsLeft() {
    int n = 0;
    while (Script && Script[ScriptAt + n].Wait) n++;
    if (!Script) n = -1;
    return n;
}

std::vector<std::string> ScreenTest::Commands() {
    std::vector<std::string> lines;
    int count = SimUnitReceivedCount(Unit);
    for (int i = Seen; i < count; i++) {
        std::string s = SimUnitReceivedLine(Unit, i);
        if (s.rfind("$PXKRG,", 0) != 0) continue;
        size_t star = s.find('*');
        lines.push_back(star == std::string::npos ? s : s.substr(0, star));
    }
    Seen = count;
    return lines;
}

void ScreenTest::TearDown() {
    Script = nullptr;
    HarnessStop();
    RestorePortByIndex(0);
    RestorePortByIndex(1);
    if (!SettingsPath.empty()) unlink(SettingsPath.c_str());
}

int ScreenTest::RowHas(int row, const char* text) {
    char buf[CON_COLS + 1];
    int n = ConTextAt(row, 1, buf, CON_COLS);
    return std::string(buf, n).find(text) != std::string::npos;
}

std::string FieldOf(const std::string& sentence, int n) {
    size_t at = 0;
    for (int i = 0; i < n + 1; i++) {
        at = sentence.find(',', at);
        if (at == std::string::npos) return "";
        at++;
    }
    size_t end = sentence.find(',', at);
    return sentence.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

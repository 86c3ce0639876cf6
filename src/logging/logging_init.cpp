// Start-up registration of this subsystem's routines: the log channels'
// open, close and stop at start-up, exit and shell; the raw-data logger,
// the status of the logging screens and the overflow report in the
// background cycle; the sent-sentence log; the menu actions and hot keys.
#include "logging/logging.h"

#include "app/cycle.h"
#include "app/menu.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "protocol/Request.h"
#include "tui/keys.h"

void LoggingScreensInit();

// Start-up: append to a file without a numeric extension, else the next free number.
static void OpenAtStartUp(int channel) { LogOpen(channel, 0, 1); }

static void LogSent(int channel, const char* text, int length) { LogWrite(channel, text, length); }

static int ViewCduAction(int16_t) {
    HotKeyPopup(KEY_F5, CduDataView);
    return 0;
}

static int ViewRawAction(int16_t) {
    HotKeyPopup(KEY_F6, RawDataView);
    return 0;
}

void LoggingInit() {
    LogOpenHook = OpenAtStartUp;
    LogCloseHook = LogClose;
    LogStopHook = LogStop;
    LogSuspendHook = LogSuspend;
    LogResumeHook = LogResume;
    LogReceivedHook = LogReceived;
    IdleHook = LogFlushAll;
    LogOverflowReportHook = LogOverflowReport;
    SentLogHook = LogSent;
    CduDataViewPopup = CduDataView;
    RawDataViewPopup = RawDataView;
    MenuActions[ACT_CDU_LOGGING] = CduLoggingScreen;
    MenuActions[ACT_RAW_LOGGING] = RawLoggingScreen;
    MenuActions[ACT_VIEW_CDU] = ViewCduAction;
    MenuActions[ACT_VIEW_RAW] = ViewRawAction;
    LoggingScreensInit();
}

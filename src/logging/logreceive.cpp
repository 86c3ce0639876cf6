// The raw-data logger: each received line from reader B of its port's ring
// to the channel of its kind, one line per call; the logs around the command
// shell; the status fields of the logging screens; the overflow report.
// Owns the line being collected for each port, the free-space timer and the
// overflow report's guard.
#include "logging/logging.h"
#include "logging/loginternal.h"

#include <cstring>

#include "app/cycle.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "protocol/framing.h"
#include "serial/uart.h"
#include "tui/fields.h"
#include "tui/keys.h"
#include "tui/screen.h"

constexpr double FREE_SPACE_INTERVAL_S = 60.0;

// The line being collected for each port: survives between calls.
struct LogLineRec {
    unsigned char Data[LOG_LINE_SIZE];
    int Count;
};
static LogLineRec LogLine[2];
static double FreeSpaceDue;                  // timenow of the next free-space refresh
static int OverflowShowing;

// The channel of a received line.
static int ChannelOfLine(const char* line, int port) {
    if (port == 0) return (Settings.DataOnControlPort && DataLogFilter(line, 0) == 0) ? 1 : 0;
    if (!ImMode) return 1;
    return DataLogFilter(line, 1) == 1 ? 2 : 3;
}

static int RingCaughtUp() {
    for (int p = 0; p < 2; p++)
        if (Rings[p] && Rings[p]->ReadB != RingWriteIndex(p)) return 0;
    return 1;
}

// Lines held for the files are written when the program goes idle (the
// cycle's idle hook), when a buffer is full, and, while the program stays
// busy, once the rings are caught up and the oldest line has waited
// LOG_HOLD_MS: a line is in its file within a few milliseconds, and a
// full-speed stream is written in large pieces instead of a line at a time.
enum { LOG_HOLD_MS = 20 };
static int64_t HeldSinceMs = -1;   // pass clock of the first line held since the last write

static void FlushWhenDue() {
    int64_t now = PlatPassWallMs();
    if (HeldSinceMs < 0) HeldSinceMs = now;
    if (now - HeldSinceMs < LOG_HOLD_MS || !RingCaughtUp()) return;
    HeldSinceMs = -1;
    LogFlushAll();
}

// Whether a line received on the port may reach a file: a channel its
// lines go to is logging.
static int PortLogged(int port) {
    if (port == 0) return ChannelLogs(0) || (Settings.DataOnControlPort && ChannelLogs(1));
    if (!ImMode) return ChannelLogs(1);
    return ChannelLogs(2) || ChannelLogs(3);
}

// The read index is published with a release store only: the receive
// thread needs to see it after the bytes before it were read, nothing more
// (a sequentially consistent store is a locked instruction on every call).
static void SetReadB(ReceiveRing* ring, uint32_t read) { ring->ReadB.store(read, std::memory_order_release); }

// While no channel logs the port its unread bytes are passed over at once,
// as taking them a line at a time would leave them: the partial line at the
// end (less the 256-byte pieces it would have given) stays unread in the
// ring, so that the first line logged once logging starts is whole. Nothing
// is copied.
static void PassOverUnread(int port, uint32_t read, uint32_t write) {
    ReceiveRing* ring = Rings[port];
    LogLineRec* b = &LogLine[port];
    // The unread bytes in order: [read, firstEnd) and then [0, write) when they wrap.
    uint32_t firstEnd = write >= read ? write : (uint32_t)RING_SIZE;
    uint32_t second = write >= read ? 0 : write;
    const void* feed = second ? memrchr(&ring->Data[0], '\n', second) : nullptr;
    int tail;
    if (feed) {
        tail = (int)(write - ((const unsigned char*)feed - ring->Data) - 1);
    } else if ((feed = memrchr(&ring->Data[read], '\n', firstEnd - read))) {
        tail = (int)(firstEnd - ((const unsigned char*)feed - ring->Data) - 1) + (int)second;
    } else {
        tail = (int)(firstEnd - read + second);
    }
    int line = (feed ? 0 : b->Count) + tail;   // bytes of the line at the end so far
    if (!feed && line < LOG_LINE_SIZE) return; // it goes on: nothing to pass over yet
    // What no 256-byte piece took, all of it in the ring: the line buffer
    // held only the start of a line or piece that is passed over.
    uint32_t keep = (uint32_t)(line % LOG_LINE_SIZE);
    b->Count = 0;
    SetReadB(ring, write >= keep ? write - keep : write + RING_SIZE - keep);
}

void LogReceived(int port) {
    if (port < 0 || port > 1 || !Rings[port]) return;
    ReceiveRing* ring = Rings[port];
    LogLineRec* b = &LogLine[port];
    uint32_t write = ring->WriteIndex.load(std::memory_order_acquire);
    uint32_t read = ring->ReadB.load(std::memory_order_relaxed);
    if (!PortInUse[port]) {
        if (read != write) SetReadB(ring, write);
        b->Count = 0;
        return;
    }
    if (read == write) return;
    if (!PortLogged(port)) {
        PassOverUnread(port, read, write);
        return;
    }
    // The line is collected in a copy of its own, which it leaves before
    // anything runs that may wait and log again from inside (a stop message
    // runs the cycle); the port's buffer keeps it only while it is partial.
    char line[LOG_LINE_SIZE + 1];
    int length = b->Count;
    memcpy(line, b->Data, length);
    int complete = 0;
    while (!complete && read != write) {
        uint32_t end = write > read ? write : (uint32_t)RING_SIZE;
        int take = (int)(end - read);
        if (take > LOG_LINE_SIZE - length) take = LOG_LINE_SIZE - length;
        const unsigned char* from = &ring->Data[read];
        const void* feed = memchr(from, '\n', take);
        if (feed) {
            take = (int)((const unsigned char*)feed - from) + 1;
            complete = 1;
        }
        memcpy(line + length, from, take);
        length += take;
        read += take;
        if (read == RING_SIZE) read = 0;
        if (length == LOG_LINE_SIZE) complete = 1;
    }
    SetReadB(ring, read);
    if (!complete) {
        memcpy(b->Data + b->Count, line + b->Count, length - b->Count);
        b->Count = length;
        return;
    }
    line[length] = 0;
    b->Count = 0;
    if (LogWrite(ChannelOfLine(line, port), line, length)) FlushWhenDue();
}

void LogResetLines() {
    LogLine[0].Count = 0;
    LogLine[1].Count = 0;
}

void LogSuspend() {
    for (int p = 0; p < 2; p++) {
        if (!Rings[p]) continue;
        // Every complete line already received, until a call takes nothing
        // (a partial line is left, or nothing logs the port).
        for (int i = 0; i < RING_SIZE && Rings[p]->ReadB != RingWriteIndex(p); i++) {
            uint32_t before = Rings[p]->ReadB.load(std::memory_order_relaxed);
            LogReceived(p);
            if (Rings[p]->ReadB.load(std::memory_order_relaxed) == before) break;
        }
    }
    for (int ch = 0; ch < LOG_CHANNELS; ch++)
        if (LogChannel[ch].Handle >= 0 && !LogCommit(ch)) LogStop(ch, nullptr);
}

void LogResume() { LogResetLines(); }

// ---- status and overflow -------------------------------------------------------------

void LogStatus(int channel, int port, FldDesc* form) {
    if (channel < 0 || channel >= LOG_CHANNELS || port < 0 || port > 1 || !form) return;
    if (!(timenow < FreeSpaceDue)) {
        FreeSpaceDue = timenow + FREE_SPACE_INTERVAL_S;
        LogChannel[channel].FreeMB = (float)(FreeSpace(Settings.Log[channel].File) / MEGABYTE);
        RedrawField(&form[3]);
    }
    CycleWakeBy(FreeSpaceDue);
    int32_t* shown = (int32_t*)form[4].value;
    if (shown && *shown != Ports[port].ComErrorCount) {
        *shown = Ports[port].ComErrorCount;
        RedrawField(&form[4]);
    }
}

void LogOverflowReport() {
    if (OverflowShowing) return;
    // Taken and cleared at once: a loss flagged while the box shows comes
    // in the next report, so that every loss is reported once.
    int a0 = RingTakeOverflow(0, 0);
    int b0 = RingTakeOverflow(0, 1);
    int b1 = RingTakeOverflow(1, 1);
    if (!a0 && !b0 && !b1) return;
    char text[64] = "";
    if (a0) StrAppendN(text, ImMode ? " NAVCDU, " : " CDU, ", sizeof text);
    if (b0) StrAppendN(text, ImMode ? " NAV datalog, " : " CDU datalog, ", sizeof text);
    if (b1) StrAppendN(text, ImMode ? " REF datalog, " : " Raw data log, ", sizeof text);
    OverflowShowing = 1;
    MsgBox(3, "PC communications buffer overflow :", text, "Hit any key to continue.");
    WaitKey();
    ScrPut();
    OverflowShowing = 0;
}

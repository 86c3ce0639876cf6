// A kept image of the program's state (see snapshot.h).
// The two sections are named by the fuzz build (CMakeLists.txt renames the
// .data and .bss of the system's libraries); the linker gives their bounds.
// Kept out of coverage instrumentation: it copies a megabyte a run.
#include "snapshot.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <vector>

#include "platform/con_internal.h"
#include "platform/serialdev.h"
#include "serial/uart.h"
#include "simdevice.h"
#include "simunit.h"

extern "C" char __start_cdu_state_data[], __stop_cdu_state_data[];
extern "C" char __start_cdu_state_bss[], __stop_cdu_state_bss[];

// A part of a section copied as it is.
struct Span { char* Begin; char* End; };

struct ProgramImage {
    std::vector<char> Records;               // the spans, one after the other
    std::vector<unsigned char> Pixels;
    uint32_t PixelWrites;
    std::vector<unsigned char> RingData[2];
    uint32_t RingIndex[2][3];
    uint8_t  RingOverflow[2][2];
    SimUnit* Units[SIM_DEVICE_ROWS];
    std::vector<char> UnitState[SIM_DEVICE_ROWS];
    uint64_t Openings;
};

// The image that the program's state last came from or went to: its pixels
// are the screen's while the count of pixel changes is the image's.
static const ProgramImage* Lineage;

// The data section, and the bss section without the pixels, which are
// copied only when they changed.
static int Spans(Span out[3]) {
    char* pixels = (char*)ConScreen.Pixels;
    char* pixelsEnd = pixels + sizeof ConScreen.Pixels;
    int n = 0;
    out[n++] = {__start_cdu_state_data, __stop_cdu_state_data};
    if (pixels >= __start_cdu_state_bss && pixelsEnd <= __stop_cdu_state_bss) {
        out[n++] = {__start_cdu_state_bss, pixels};
        out[n++] = {pixelsEnd, __stop_cdu_state_bss};
    } else {
        out[n++] = {__start_cdu_state_bss, __stop_cdu_state_bss};
    }
    return n;
}

// The sections hold the sanitizer's red zones between the records: a copy
// that the sanitizer does not check, and that is not turned into memcpy
// (whose interceptor would check it).
__attribute__((no_sanitize("address", "undefined"), no_builtin("memcpy")))
static void CopyRaw(char* to, const char* from, size_t n) {
    size_t words = n / 8;
    uint64_t* t = (uint64_t*)to;
    const uint64_t* f = (const uint64_t*)from;
    for (size_t i = 0; i < words; i++) t[i] = f[i];
    for (size_t i = words * 8; i < n; i++) to[i] = from[i];
}

size_t ProgramImageRecordBytes() {
    Span s[3];
    int n = Spans(s);
    size_t total = 0;
    for (int i = 0; i < n; i++) total += (size_t)(s[i].End - s[i].Begin);
    return total;
}

ProgramImage* ProgramImageNew() {
    ProgramImage* image = new ProgramImage();
    image->Records.resize(ProgramImageRecordBytes());
    image->Pixels.resize(sizeof ConScreen.Pixels);
    return image;
}

void ProgramImageTake(ProgramImage* image) {
    Span s[3];
    int n = Spans(s);
    char* at = image->Records.data();
    for (int i = 0; i < n; i++) {
        size_t size = (size_t)(s[i].End - s[i].Begin);
        CopyRaw(at, s[i].Begin, size);
        at += size;
    }
    memcpy(image->Pixels.data(), ConScreen.Pixels, sizeof ConScreen.Pixels);
    image->PixelWrites = ConScreen.PixelWrites;
    for (int p = 0; p < 2; p++) {
        ReceiveRing* r = Rings[p];
        image->RingData[p].assign(r->Data, r->Data + RING_SIZE);
        image->RingIndex[p][0] = r->WriteIndex.load();
        image->RingIndex[p][1] = r->ReadA.load();
        image->RingIndex[p][2] = r->ReadB.load();
        image->RingOverflow[p][0] = r->OverflowA.load();
        image->RingOverflow[p][1] = r->OverflowB.load();
    }
    for (int i = 0; i < SIM_DEVICE_ROWS; i++) {
        SimUnit* u = SimDeviceUnit(i);
        image->Units[i] = u;
        if (u) image->UnitState[i].assign((const char*)u, (const char*)u + SimUnitStateSize());
        else image->UnitState[i].clear();
    }
    image->Openings = SerDevOpenings;
    Lineage = image;
}

void ProgramImagePut(ProgramImage* image) {
    uint32_t pixelWrites = ConScreen.PixelWrites;
    Span s[3];
    int n = Spans(s);
    const char* at = image->Records.data();
    for (int i = 0; i < n; i++) {
        size_t size = (size_t)(s[i].End - s[i].Begin);
        CopyRaw(s[i].Begin, at, size);
        at += size;
    }
    if (Lineage != image || pixelWrites != image->PixelWrites)
        memcpy(ConScreen.Pixels, image->Pixels.data(), sizeof ConScreen.Pixels);
    Lineage = image;
    for (int p = 0; p < 2; p++) {
        ReceiveRing* r = Rings[p];
        memcpy(r->Data, image->RingData[p].data(), RING_SIZE);
        r->WriteIndex.store(image->RingIndex[p][0]);
        r->ReadA.store(image->RingIndex[p][1]);
        r->ReadB.store(image->RingIndex[p][2]);
        r->OverflowA.store(image->RingOverflow[p][0]);
        r->OverflowB.store(image->RingOverflow[p][1]);
    }
    for (int i = 0; i < SIM_DEVICE_ROWS; i++)
        if (image->Units[i]) memcpy((void*)image->Units[i], image->UnitState[i].data(), SimUnitStateSize());
}

uint64_t ProgramImageOpenings(const ProgramImage* image) { return image->Openings; }

int ProgramImageDifference(const ProgramImage* a, const ProgramImage* b, char* what, int size) {
    Span s[3];
    int n = Spans(s);
    size_t at = 0;
    for (int i = 0; i < n; i++) {
        size_t length = (size_t)(s[i].End - s[i].Begin);
        for (size_t k = 0; k < length; k++) {
            if (a->Records[at + k] == b->Records[at + k]) continue;
            Dl_info info;
            uintptr_t base = dladdr((void*)&ProgramImageNew, &info) ? (uintptr_t)info.dli_fbase : 0;
            uint64_t va = 0, vb = 0;
            size_t word = k & ~(size_t)7;
            memcpy(&va, &a->Records[at + word], std::min<size_t>(8, length - word));
            memcpy(&vb, &b->Records[at + word], std::min<size_t>(8, length - word));
            snprintf(what, size, "a program-wide record at %#lx (nm -C on the target names it): %#llx, then %#llx",
                     (unsigned long)((uintptr_t)(s[i].Begin + k) - base), (unsigned long long)va,
                     (unsigned long long)vb);
            return 1;
        }
        at += length;
    }
    if (a->Pixels != b->Pixels) return snprintf(what, size, "the pixels"), 1;
    for (int p = 0; p < 2; p++)
        if (a->RingData[p] != b->RingData[p] || memcmp(a->RingIndex[p], b->RingIndex[p], sizeof a->RingIndex[p]) ||
            memcmp(a->RingOverflow[p], b->RingOverflow[p], sizeof a->RingOverflow[p]))
            return snprintf(what, size, "receive ring %d", p), 1;
    for (int i = 0; i < SIM_DEVICE_ROWS; i++)
        if (a->Units[i] != b->Units[i] || a->UnitState[i] != b->UnitState[i])
            return snprintf(what, size, "simulated unit %d", i), 1;
    return 0;
}

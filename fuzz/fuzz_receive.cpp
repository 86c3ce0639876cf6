// The receive path from the device to the screen: the bytes that the units
// send reach the rings through the driver, are assembled into sentences,
// checked, dispatched through the program's table to every registered
// decoder and drawn in the top window and whatever screen is open.
// Built twice, for the CDU program and for the Integrity Monitor program.
//
// Input: byte 0 holds options (bit 0: the units acknowledge every sentence
// the program sends; bit 1: checksums are made right, over each port's
// bytes, so that mutated sentences reach their decoders; bit 2: replies
// follow; bits 3-7 all set: the start-up too meets the input, as a fresh
// program does, instead of starting from the started program with silent
// units). With replies, a count byte and that many bytes: how the units
// answer the sentences the program sends, in turn (accepted, refused,
// silent: FuzzScript::Replies).
// Then chunks: a control byte (bit 7: port 1 instead of port 0; bit 6: the
// bytes are keys that the operator presses meanwhile, to open screens and
// edit their fields; bits 0-5: length - 1) and its bytes. The bytes of a
// chunk are sent once the keys before it are pressed. A field that the
// operator changed must keep his value through every sentence that arrives.
#include "harness.h"
#include "app/mode.h"
#include <algorithm>

int16_t ImMode = FUZZ_IM_MODE;

enum { CHUNKS_MAX = 2000 };

// The checksums are made right over each port's bytes as the unit sends
// them, all its chunks one after the other, so that a sentence that a chunk
// boundary cuts reaches its decoder too.
static void RepairPortStreams(FuzzScript* s) {
    for (int port = 0; port < 2; port++) {
        std::string stream;
        for (const FuzzChunk& c : s->Chunks)
            if (c.Port == port) stream += c.Bytes;
        FuzzRepairChecksums(&stream);
        size_t at = 0;
        for (FuzzChunk& c : s->Chunks)
            if (c.Port == port) c.Bytes = stream.substr(at, c.Bytes.size()), at += c.Bytes.size();
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    FuzzScript s;
    s.AutoAcknowledge = data[0] & 1;
    int repair = data[0] & 2;
    s.ColdStart = (data[0] & 0xF8) == 0xF8;
    s.CheckChangedFields = 1;
    size_t i = 1;
    if ((data[0] & 4) && i < size) {
        size_t count = data[i++];
        size_t n = std::min<size_t>(count, size - i);
        s.Replies.assign((const char*)data + i, n);
        i += n;
    }
    while (i < size && s.Chunks.size() < CHUNKS_MAX) {
        uint8_t c = data[i++];
        size_t n = (size_t)(c & 63) + 1;
        if (n > size - i) n = size - i;
        if (c & 64) {
            for (size_t k = 0; k < n; k++) s.Keys.push_back(FuzzKeyOfByte(data[i + k]));
        } else {
            s.Chunks.push_back(FuzzChunk{(c >> 7) & 1, std::string((const char*)data + i, n), s.Keys.size()});
        }
        i += n;
    }
    if (repair) RepairPortStreams(&s);
    FuzzRunProgram(s);
    return 0;
}

// Writes the seed corpora of the fuzz targets into the folder given
// (fuzz/corpus): what simulated units of each product send when the program
// brings them up and queries every sentence it decodes, in the input forms of
// the receive and replay targets, and small hand-made inputs for the others.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/settings.h"
#include "protocol/dispatch.h"
#include "protocol/framing.h"
#include "simunit.h"

int16_t ImMode = 0;

static std::string Root;

static void Put(const char* target, const char* name, const std::string& bytes) {
    std::string dir = Root + "/" + target;
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) { perror(path.c_str()); return; }
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

static std::string Sentence(const char* text) {
    char out[SENTENCE_SIZE];
    snprintf(out, sizeof out, "%s", text);
    AppendChecksum(out, (int)strlen(out));
    return out;
}

// What a unit of model sends in its first seconds after the program's
// start-up requests and one query of every sentence in the dispatch table.
static std::string UnitOutput(const char* model, double seconds) {
    char err[128];
    SimUnit* u = SimUnitCreate(model, err, sizeof err);
    if (!u) { fprintf(stderr, "%s: %s\n", model, err); return ""; }
    std::string in = Sentence("$CDGPQ,035") + Sentence("$PXKRG,007,,1,,,,,,");
    for (const char* periodic : {"000,,1,,1,,,", "100,,1,,5,,,", "533,,1,,10,,,", "052,,1,,1,,,",
                                 "022,,1,,10,,,", "015,,1,,10,,,", "023,,1,,1,,,", "060,,1,,10,,,"}) {
        std::string s = std::string("$PXKRG,007,") + periodic;
        in += Sentence(s.c_str());
    }
    for (int i = 0; i < SentenceHandlerCount; i++) {
        char q[24];
        snprintf(q, sizeof q, "$CDGPQ,%03d", SentenceHandlers[i].Id);
        in += Sentence(q);
    }
    SimUnitInput(u, in.data(), (int)in.size());
    std::string out;
    char buf[4096];
    for (double t = 0; t <= seconds; t += 0.1) {
        int n;
        while ((n = SimUnitStep(u, t, buf, sizeof buf)) > 0) {
            out.append(buf, n);
            if (n < (int)sizeof buf) break;
        }
    }
    SimUnitDestroy(u);
    return out;
}

// The receive target's chunks: a control byte (port, length - 1) and up to
// 64 bytes each, the two ports interleaved.
static std::string ReceiveInput(int options, const std::string& port0, const std::string& port1) {
    std::string in(1, (char)options);
    size_t a = 0, b = 0;
    while (a < port0.size() || b < port1.size()) {
        for (int p = 0; p < 2; p++) {
            const std::string& s = p ? port1 : port0;
            size_t& at = p ? b : a;
            if (at >= s.size()) continue;
            size_t n = std::min<size_t>(64, s.size() - at);
            in += (char)((p ? 0x80 : 0) | (n - 1));
            in.append(s, at, n);
            at += n;
        }
    }
    return in;
}

// Key bytes of the keys target (see FuzzKeyOfByte).
enum { K_UP = 0, K_DOWN = 1, K_TAB = 4, K_ENTER = 12, K_ESC = 13, K_F1 = 16, K_F2 = 17, K_F3 = 18, K_F5 = 20, K_F6 = 21 };

static void KeySeeds() {
    for (int n = 0; n < 34; n += 1) {
        std::string keys(1, '\0');
        keys.append(n, (char)K_DOWN);
        keys += (char)K_ENTER;
        keys += std::string(3, (char)K_TAB);
        keys += "12";
        keys += (char)K_ENTER;
        keys += (char)K_ESC;
        char name[32];
        snprintf(name, sizeof name, "item-%02d", n);
        Put("keys_cdu", name, keys);
        Put("keys_im", name, keys);
    }
    std::string hot = std::string(1, '\1') + (char)K_ESC + (char)K_F2 + (char)K_ESC + (char)K_F5 + (char)K_ESC +
                      (char)K_F6 + (char)K_ESC;
    Put("keys_cdu", "first-run-hot-keys", hot);
    Put("keys_im", "first-run-hot-keys", hot);
    // The key list over the menu, a form and the data views (whose H shows a
    // hex dump), and the link status.
    std::string help = std::string(1, '\0') + (char)K_F1 + 'x' + (char)K_TAB + (char)K_ENTER + (char)K_F1 + 'x' +
                       (char)K_F5 + 'H' + (char)K_F1 + 'x' + 'h' + (char)K_F6 + 'H' + (char)K_F3 + (char)K_F1 + 'x' +
                       (char)K_ESC + (char)K_ESC + (char)K_ESC;
    Put("keys_cdu", "key-help-hex-link-status", help);
    Put("keys_im", "key-help-hex-link-status", help);
}

// The receive targets with a form open: the operator opens menu item n,
// edits its first fields while the unit's bytes arrive, opens and closes the
// popups (F2, F5, F6) over it, sends with Enter and leaves; the unit accepts,
// refuses or ignores the sentences sent, in turn.
static std::string FormEditInput(int n, const std::string& unit) {
    std::string in(1, (char)(1 | 2 | 4));                 // replies follow, checksums made right
    const char replies[] = {1, 2 | (3 << 2), 0, 1};       // accepted, refused (reason 4), silent, accepted
    in += (char)sizeof replies;
    in.append(replies, sizeof replies);
    auto keys = [&](const std::string& k) {
        for (size_t at = 0; at < k.size(); at += 64) {
            size_t len = std::min<size_t>(64, k.size() - at);
            in += (char)(0x40 | (len - 1));
            in.append(k, at, len);
        }
    };
    auto bytes = [&](size_t from, size_t count) {
        for (size_t at = from; at < from + count && at < unit.size(); at += 64) {
            size_t len = std::min<size_t>(64, std::min(unit.size(), from + count) - at);
            in += (char)(len - 1);
            in.append(unit, at, len);
        }
    };
    std::string open(n, (char)K_DOWN);
    open += (char)K_ENTER;
    keys(open);
    size_t third = unit.size() / 3;
    bytes(0, third);
    keys(std::string(1, (char)K_TAB) + "12" + (char)K_TAB + "3");
    bytes(third, third);
    keys(std::string(1, (char)K_F2));
    bytes(2 * third, unit.size() - 2 * third);
    keys(std::string(1, (char)K_ESC) + (char)K_F5 + (char)K_ESC + (char)K_F6 + (char)K_ESC + (char)K_ENTER);
    keys(std::string(1, (char)K_ESC));
    return in;
}

static void FormEditSeeds(const std::string& nav, const std::string& station) {
    // The settings screens of the menu's first two columns.
    static const int Items[] = {0, 1, 2, 3, 4, 5, 6, 10, 11, 12, 18, 19, 20, 21, 22};
    for (int n : Items) {
        char name[32];
        snprintf(name, sizeof name, "form-edit-%02d", n);
        Put("receive_cdu", name, FormEditInput(n, nav));
        Put("receive_im", name, FormEditInput(n, n < 10 ? nav : station));
    }
}

static std::string DefaultSettings() {
    SettingsBlock b;
    SettingsDefaults(&b);
    unsigned char bytes[SETTINGS_SIZE];
    SettingsToBytes(&b, bytes);
    return std::string((const char*)bytes, SETTINGS_SIZE);
}

static void PutSettings(const char* name, const std::string& bytes) {
    Put("settings", name, bytes);
    Put("settings_im", name, bytes);
}

static void SettingsSeeds() {
    std::string d = DefaultSettings();
    PutSettings("defaults", d);
    std::string colour = d;
    colour[240] = 1;          // Color
    colour[242] = 3;          // CDU port COM3
    colour[547] = 1;          // debug functions
    memcpy(&colour[596], "North Pier", 10);
    PutSettings("colour-com3-debug", colour);
    std::string far = d;      // way point and truth position far beyond the globe
    const double huge = 1e300;
    for (int off : {548, 556, 566, 574}) memcpy(&far[off], &huge, sizeof huge);
    PutSettings("positions-beyond-the-globe", far);
    PutSettings("short", d.substr(0, 635));
    PutSettings("long", d + "x");
}

static void OtherSeeds() {
    Put("cmdline", "simulate", "--simulate");
    Put("cmdline", "devices", std::string("--com1=sim:2612,beacon\0--com2=tcp:127.0.0.1:4001\0--com3=/dev/ttyUSB0", 69));
    Put("cmdline", "files", std::string("--settings=x.DEF\0--replay-rate=max\0--\0a.log\0b.log", 49));
    Put("cmdline", "help", "--help");
    Put("cmdline", "nmea-out",
        std::string("--nmea-out=tcp:10110\0--nmea-out=port1:udp:[::1]:10111\0--nmea-out=pty:/tmp/gps0", 78));
    std::string field(12, '\0');
    field[0] = 5, field[1] = 11, field[2] = 3;   // a latitude, 11 wide, 3 decimals
    Put("fields", "latitude", field + "N 33 50.5");
    field[0] = 3, field[1] = 8;                  // a double
    Put("fields", "double", field + "1e308");
    field[0] = 7, field[1] = 8;                  // a time
    Put("fields", "time", field + "23:59:59");
}

int main(int argc, char** argv) {
    if (argc != 2) { fprintf(stderr, "usage: fuzz_make_seeds CORPUS-FOLDER\n"); return 2; }
    Root = argv[1];
    mkdir(Root.c_str(), 0755);
    static const char* const Models[] = {"2612", "2600", "7412", "7512nav", "7512ref", "2612,beacon"};
    for (const char* m : Models) {
        std::string out = UnitOutput(m, 4.0);
        std::string name = m;
        for (char& c : name) if (c == ',') c = '-';
        Put("receive_cdu", name.c_str(), ReceiveInput(2, out, ""));
        Put("receive_cdu", (name + "-acknowledged").c_str(), ReceiveInput(3, out, ""));
        Put("replay", name.c_str(), std::string(1, '\0') + out);
        // port 0, time settings known, UTC, model 2612; zone +60 min; clock 1 s
        Put("nmeaout", name.c_str(), std::string("\x22\x3c\x00\x01", 4) + out);
    }
    Put("nmeaout", "local-time", std::string("\x26\xc6\xfe\x01", 4) + UnitOutput("2612,local", 4.0));
    std::string nav = UnitOutput("2612", 4.0), ref = UnitOutput("7412", 4.0);
    Put("receive_im", "navigator-and-reference", ReceiveInput(3, nav, ref));
    Put("receive_im", "reference-and-navigator", ReceiveInput(2, ref, nav));
    Put("receive_im", "7512-both", ReceiveInput(3, UnitOutput("7512nav", 3.0), UnitOutput("7512ref", 3.0)));
    Put("replay", "two-files", std::string(1, (char)128) + nav + ref);
    FormEditSeeds(nav, ref);
    KeySeeds();
    SettingsSeeds();
    OtherSeeds();
    return 0;
}

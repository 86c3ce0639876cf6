// Command-line parsing for cdu and cdu-im. Every line of the usage stays
// within 80 columns.
#include "platform/options.h"
#include "platform/serialdev.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Reads the command line and the CDU_ environment variables into one CommandLine, or prints the
// usage, the version or an error and tells the caller to stop. ParseCommandLine takes the device
// variables first, lets the options overwrite them, turns to CDU_NMEA_OUT when no output was
// given, and checks the devices last. The helpers that can fail print the message and the usage
// themselves, and their OPT_ERROR is passed straight up. UsageForIm chooses between the two
// programs' texts in PrintUsage, so it has to be set before parsing starts.
int UsageForIm;

static const char* const UsageHead =
    "Usage: %s [OPTIONS] [REPLAY0 [REPLAY1]]\n";
static const char* const AboutCdu =
    "Control and display unit for GPS receivers: drives the Navigator on the CDU\n"
    "port (port 0); a second PC port may carry the unit's data port (port 1).\n";
static const char* const AboutIm =
    "Integrity Monitor: watches a Navigator on port 0 and a Reference Station on\n"
    "port 1, keeps error statistics and has the station warn its users.\n";
static const char* const OptionsText =
    "\n"
    "Options:\n"
    "  --com1=DEV .. --com4=DEV  the device behind PC port COM1, COM2, COM3(5),\n"
    "                            COM4(2); defaults /dev/ttyS0 .. /dev/ttyS3\n"
    "  --simulate                a simulated unit behind every port in use that\n"
    "                            has no device given:\n";
static const char* const SimulateCdu =
    "                            a 2612 on the CDU port, its data port on the\n"
    "                            data port\n";
static const char* const SimulateIm =
    "                            a 2612 Navigator, a 7412 Reference Station\n";
// A format string, unlike OptionsText, which goes out through fputs: PrintUsage fills its one %s,
// in the name of the settings file, with program. A percent sign added here has to be doubled, and
// the default rate named here has to agree with the one ParseCommandLine sets.
static const char* const RestText =
    "  --settings=FILE           the settings file to use (see below)\n"
    "  --replay-rate=N|max       replay speed in bytes per second (default 2000)\n"
    "  --plot-png=FILE           write the navigation plot to FILE (PNG) on leaving\n"
    "                            the plot screen and at exit\n"
    "  --nmea-out=DEST           send standard NMEA sentences (GGA RMC VTG GSA ZDA,\n"
    "                            GSV) of the unit on port 0 to DEST; repeatable\n"
    "  --headless                run without a terminal (a service): every message\n"
    "                            is a line on standard error, questions take the\n"
    "                            answer that keeps data; SIGTERM ends it, SIGHUP\n"
    "                            starts the next numbered log files, SIGUSR1\n"
    "                            reports the state of each port\n"
    "  --show-settings           print the settings as NAME = VALUE lines and exit\n"
    "  --set NAME=VALUE          change a setting in the settings file (checked as\n"
    "                            the screens check it; repeatable) and exit\n"
    "  -h, --help                show this text and exit\n"
    "  -V, --version             show the version and exit\n"
    "\n"
    "Devices (DEV):\n"
    "  PATH                      a serial line: /dev/ttyUSB0, /dev/serial/by-id/..,\n"
    "                            a pseudo-terminal such as the one rxsim prints\n"
    "  tcp:HOST:PORT             a raw TCP serial bridge\n"
    "  sim:PRODUCT[,OPTION...]   a simulated unit inside the program. PRODUCT:\n"
    "                            2600, 2612, 7612, 7412, 7512nav or 7512ref.\n"
    "                            OPTION: modem (behind a simulated modem), beacon\n"
    "                            (a beacon receiver attached), utc or local time;\n"
    "                            im, far, nodgps: a Navigator scattering 2 m\n"
    "                            around its base with corrections, 30 m off it,\n"
    "                            or without corrections (the IM program's runs)\n"
    "                            With modem: busy, nocarrier, noanswer, garbage,\n"
    "                            noecho, delay=S, pw1=TEXT, pw2=TEXT (see cdu(1))\n"
    "  simdata:PRODUCT[,OPTION...]  the data port of that simulated unit: its\n"
    "                            raw data records and equipment port NMEA\n"
    "\n"
    "NMEA outputs (DEST):\n"
    "  tcp:[HOST:]PORT           serve every TCP client that connects (HOST\n"
    "                            127.0.0.1 when left out; tcp:0.0.0.0:10110 serves\n"
    "                            the network)\n"
    "  udp:HOST:PORT             one datagram per sentence; a broadcast address too\n"
    "  pty[:LINK]                a pseudo-terminal (its name is shown before the\n"
    "                            screen starts and in About), LINK a symbolic link\n"
    "  port1:DEST                the unit on port 1 instead of port 0\n"
    "\n"
    "REPLAY0 and REPLAY1 are recorded files replayed as the input of port 0 and\n"
    "port 1; nothing is transmitted while replaying.\n"
    "\n"
    "Environment: CDU_COM1 .. CDU_COM4 set the devices as --com1 .. --com4 do\n"
    "(the option wins); CDU_NMEA_OUT the NMEA outputs, separated by blanks, when\n"
    "no --nmea-out is given.\n"
    "\n"
    "Settings: %s.DEF beside a program run from its build tree, else in the\n"
    "folder ${XDG_CONFIG_HOME:-~/.config}/cdu/; remove the file to start\n"
    "afresh.\n"
    "Exit status: 0 after Exit (or SIGTERM), 1 when the program can not start (an\n"
    "NMEA output that can not be opened, such as a TCP port in use, included) or\n"
    "the settings file can not be used, 2 for a bad command line or a value that\n"
    "--set refuses.\n";

void PrintUsage(const char* program, void* out) {
    FILE* f = (FILE*)out;
    fprintf(f, UsageHead, program);
    fputs(UsageForIm ? AboutIm : AboutCdu, f);
    fputs(OptionsText, f);
    fputs(UsageForIm ? SimulateIm : SimulateCdu, f);
    fprintf(f, RestText, program);
}

// Puts the message and the usage on the same stream and returns OPT_ERROR, so that callers can
// refuse in one statement. what is worded to stand before the quoted arg, as in cdu: unknown
// option '--foo'.
static int Fail(const char* program, void* errOut, const char* what, const char* arg) {
    fprintf((FILE*)errOut, "%s: %s '%s'\n", program, what, arg);
    PrintUsage(program, errOut);
    return OPT_ERROR;
}

// A device value that SerDevOpen could never open: the error line with the
// reason, and the usage.
static int FailDevice(const char* program, void* errOut, const char* where, const char* reason) {
    fprintf((FILE*)errOut, "%s: bad device in '%s': %s\n", program, where, reason);
    PrintUsage(program, errOut);
    return OPT_ERROR;
}

// Checks every device given; OPT_OK or the error.
static int CheckDevices(const CommandLine* line, const char* const* where, const char* program, void* errOut) {
    // Runs over the final values, so a bad variable that an option replaced is not reported. The
    // first bad port ends the check, and where gives its source: the variable's name or the whole
    // option as typed.
    for (int c = 0; c < 4; c++) {
        if (!line->ComGiven[c]) continue;
        char reason[160];
        if (!SerDevCheckName(line->ComDevice[c], reason, sizeof reason))
            return FailDevice(program, errOut, where[c], reason);
    }
    return OPT_OK;
}

// Takes one NMEA output; OPT_OK or the error (where: the option or variable).
static int AddNmeaOut(CommandLine* line, const char* dest, const char* where, const char* program,
                      void* errOut) {
    char reason[160];
    // The limit is that of the table NmeaDestOpen fills: with NMEA_DEST_MAX at 8, a ninth output
    // is refused here as a bad command line.
    if (line->NmeaOutCount >= NMEA_DEST_MAX) return Fail(program, errOut, "too many NMEA outputs in", where);
    if (!NmeaDestParse(dest, &line->NmeaOut[line->NmeaOutCount], reason, sizeof reason)) {
        fprintf((FILE*)errOut, "%s: bad NMEA output in '%s': %s\n", program, where, reason);
        PrintUsage(program, errOut);
        return OPT_ERROR;
    }
    // NmeaDestParse writes straight into the next free row; counting it only now keeps a refused
    // one out of the list.
    line->NmeaOutCount++;
    return OPT_OK;
}

// CDU_NMEA_OUT: destinations separated by blanks.
static int NmeaOutFromEnvironment(CommandLine* line, const char* program, void* errOut) {
    const char* env = getenv("CDU_NMEA_OUT");
    if (!env) return OPT_OK;
    char word[OPT_DEVICE_MAX];
    while (*env) {
        while (*env == ' ' || *env == '\t') env++;
        // For tcp:10110 pty the lengths are 9 and then 3. Trailing blanks leave n = 0, which ends
        // the loop, so a variable of blanks alone gives no outputs. A LINK with a blank in it can
        // be given by --nmea-out but not here.
        size_t n = strcspn(env, " \t");
        if (!n) break;
        if (n >= sizeof word) return Fail(program, errOut, "NMEA output too long in", "CDU_NMEA_OUT");
        memcpy(word, env, n);
        word[n] = 0;
        env += n;
        if (AddNmeaOut(line, word, "CDU_NMEA_OUT", program, errOut) != OPT_OK) return OPT_ERROR;
    }
    return OPT_OK;
}

static int CopyValue(char* dst, const char* value) {
    // Refuses a value that does not fit instead of cutting it, since a shortened path would name
    // another device or file. The >= leaves room for the ending zero, and dst has to have
    // OPT_DEVICE_MAX bytes.
    if (strlen(value) >= OPT_DEVICE_MAX) return 0;
    strcpy(dst, value);
    return 1;
}

int ParseCommandLine(int argc, char** argv, CommandLine* line, const char* program,
                     const char* version, void* stdOut, void* errOut) {
    memset(line, 0, sizeof *line);
    line->ReplayRate = 2000;
    // Where each device came from, for the error line.
    static const char* const EnvNames[4] = {"CDU_COM1", "CDU_COM2", "CDU_COM3", "CDU_COM4"};
    const char* where[4];
    for (int c = 0; c < 4; c++) {
        const char* env = getenv(EnvNames[c]);
        where[c] = EnvNames[c];
        // An empty variable counts as not set. This comes before the arguments, so that an option
        // can overwrite both the value and its entry in where.
        if (env && *env && CopyValue(line->ComDevice[c], env)) line->ComGiven[c] = 1;
    }
    int options = 1;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!a) break;
        // Only the first -- is swallowed; a second one, like whatever else follows the first, is a
        // replay file name.
        if (options && strcmp(a, "--") == 0) { options = 0; continue; }
        if (options && strncmp(a, "--", 2) == 0) {
            const char* eq = strchr(a, '=');
            // The name up to the first = is compared, and its exact length is part of the test:
            // --set has 5 characters and --settings 10, so neither is taken for the other. Options
            // without a value are compared whole, so --simulate=1 is unknown.
            size_t keyLen = eq ? (size_t)(eq - a) : strlen(a);
            const char* value = eq ? eq + 1 : 0;
            // For --com3=/dev/ttyUSB0 keyLen is 6 and a[5] is '3', which gives index 2. When the
            // option is repeated the last one wins.
            if (keyLen == 6 && strncmp(a, "--com", 5) == 0 && a[5] >= '1' && a[5] <= '4') {
                if (!value || !*value) return Fail(program, errOut, "missing device in", a);
                if (!CopyValue(line->ComDevice[a[5] - '1'], value)) return Fail(program, errOut, "device name too long in", a);
                line->ComGiven[a[5] - '1'] = 1;
                where[a[5] - '1'] = a;
            } else if (keyLen == 10 && strncmp(a, "--settings", 10) == 0) {
                if (!value || !*value) return Fail(program, errOut, "missing file in", a);
                if (!CopyValue(line->SettingsFile, value)) return Fail(program, errOut, "file name too long in", a);
            } else if (keyLen == 10 && strncmp(a, "--plot-png", 10) == 0) {
                if (!value || !*value) return Fail(program, errOut, "missing file in", a);
                if (!CopyValue(line->PlotPng, value)) return Fail(program, errOut, "file name too long in", a);
            } else if (keyLen == 10 && strncmp(a, "--nmea-out", 10) == 0) {
                if (!value || !*value) return Fail(program, errOut, "missing destination in", a);
                if (AddNmeaOut(line, value, a, program, errOut) != OPT_OK) return OPT_ERROR;
            } else if (keyLen == 13 && strncmp(a, "--replay-rate", 13) == 0) {
                if (!value || !*value) return Fail(program, errOut, "missing rate in", a);
                // 0 stands for max and can be reached by this word alone, as the number 0 is
                // refused below.
                if (strcmp(value, "max") == 0) { line->ReplayRate = 0; continue; }
                char* end;
                long r = strtol(value, &end, 10);
                // *end is not zero when something follows the digits, as in 2000x. A number too
                // big for long comes back as LONG_MAX and fails the upper bound, so overflow needs
                // no test of its own.
                if (*end || r <= 0 || r > 100000000) return Fail(program, errOut, "bad replay rate in", a);
                line->ReplayRate = r;
            } else if (strcmp(a, "--simulate") == 0) {
                line->Simulate = 1;
            } else if (strcmp(a, "--headless") == 0) {
                line->Headless = 1;
            } else if (strcmp(a, "--show-settings") == 0) {
                line->ShowSettings = 1;
            } else if (keyLen == 5 && strncmp(a, "--set", 5) == 0) {
                // --set NAME=VALUE or --set=NAME=VALUE
                char* assignment = value ? argv[i] + 6 : (i + 1 < argc ? argv[i + 1] : nullptr);
                if (!value) i++;
                // A name is required but a value is not: A= passes and =1 does not.
                if (!assignment || !strchr(assignment, '=') || *assignment == '=')
                    return Fail(program, errOut, "expected NAME=VALUE after", a);
                if (line->SetCount >= OPT_SET_MAX) return Fail(program, errOut, "too many settings in", a);
                // Set and ReplayFiles point into argv, not to copies, so argv has to stay
                // unchanged as long as line is in use.
                line->Set[line->SetCount++] = assignment;
            } else if (strcmp(a, "--help") == 0) {
                // Answers at once: later arguments are not looked at, and neither the devices nor
                // CDU_NMEA_OUT are checked, so a bad environment does not keep the help away. An
                // error earlier on the line has already returned.
                PrintUsage(program, stdOut);
                return OPT_EXIT;
            } else if (strcmp(a, "--version") == 0) {
                fprintf((FILE*)stdOut, "%s %s\n", program, version);
                return OPT_EXIT;
            } else {
                return Fail(program, errOut, "unknown option", a);
            }
            continue;
        }
        // A single dash starts a short option, never a replay file name
        // ("./-h" or "--" before it replays a file of that name).
        if (options && a[0] == '-') {
            if (strcmp(a, "-h") == 0) {
                PrintUsage(program, stdOut);
                return OPT_EXIT;
            }
            if (strcmp(a, "-V") == 0) {
                fprintf((FILE*)stdOut, "%s %s\n", program, version);
                return OPT_EXIT;
            }
            // A dash alone and joined letters such as -hV end here too.
            return Fail(program, errOut, "unknown option", a);
        }
        if (line->ReplayCount >= OPT_REPLAY_MAX) return Fail(program, errOut, "too many replay files", a);
        line->ReplayFiles[line->ReplayCount++] = argv[i];
    }
    // One --nmea-out sets the whole variable aside; the two lists are not joined. The test waits
    // for the end of the loop because the option may be the last argument.
    if (!line->NmeaOutCount && NmeaOutFromEnvironment(line, program, errOut) != OPT_OK) return OPT_ERROR;
    return CheckDevices(line, where, program, errOut);
}

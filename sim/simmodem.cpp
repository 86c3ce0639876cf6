// The simulated Hayes modem in front of a unit (model option "modem"), with
// the remote end of the telephone line behind it. Offline it takes AT
// commands (ATZ, AT&F, ATE0/ATE1, ATH, ATO, ATD, S registers and any other
// setting answer OK; a line that does not start with AT is ignored) and
// echoes them unless told ATE0. ATD connects after a delay with CONNECT and
// carrier, or answers BUSY or NO CARRIER, or never answers, as the options
// choose. Once connected the remote end asks "PASSWORD>" and "DB>" when
// passwords are set (a wrong answer repeats the prompt), then the unit's own
// sentences flow. Dropping DTR, "+++" then ATH, or a line drop hang up and
// drop carrier. The program sees carrier and sets DTR through the same device
// calls as on a tty.
// Options: busy, nocarrier, noanswer, garbage, noecho, delay=SECONDS,
// pw1=TEXT, pw2=TEXT.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "siminternal.h"
#include "simunit.h"

static const double DEFAULT_CONNECT_DELAY_S = 2.0;
static const double PROMPT_DELAY_S = 1.0;      // the remote end prompts this long after CONNECT
static const double REPROMPT_DELAY_S = 0.5;    // after a wrong password
static const double ESCAPE_GUARD_S = 1.0;      // silence after "+++" before the modem takes commands
static const double MAX_CONNECT_DELAY_S = 3600.0;

// Noise of a bad line: fragments of the prompts and of a sentence that never
// make a whole one.
static const char NOISE[] = "\x0e%PASSW\x7f$PXK~D\xff";

static void Say(SimUnit* unit, const char* text) {
    SimModem* m = &unit->ModemLine;
    if (m->Garbage) SimQueueLine(unit, NOISE, (int)sizeof NOISE - 1);
    SimQueueLine(unit, text, (int)strlen(text));
}

static void Result(SimUnit* unit, const char* word) {
    char text[40];
    snprintf(text, sizeof text, "\r\n%s\r\n", word);
    Say(unit, text);
}

void SimModemInit(SimUnit* unit) {
    SimModem* m = &unit->ModemLine;
    memset(m, 0, sizeof *m);
    m->Dtr = 1;
    m->Echo = m->EchoProfile = 1;
    m->ConnectDelay = DEFAULT_CONNECT_DELAY_S;
}

static int TextOption(const char* option, const char* name, char* out, int cap) {
    size_t n = strlen(name);
    if (strncmp(option, name, n) != 0) return 0;
    snprintf(out, cap, "%s", option + n);
    return 1;
}

int SimModemOption(SimUnit* unit, const char* option) {
    SimModem* m = &unit->ModemLine;
    if (!strcmp(option, "busy")) m->DialResult = SIM_DIAL_BUSY;
    else if (!strcmp(option, "nocarrier")) m->DialResult = SIM_DIAL_NO_CARRIER;
    else if (!strcmp(option, "noanswer")) m->DialResult = SIM_DIAL_NO_ANSWER;
    else if (!strcmp(option, "garbage")) m->Garbage = 1;
    else if (!strcmp(option, "noecho")) m->Echo = m->EchoProfile = 0;
    else if (TextOption(option, "pw1=", m->Password1, sizeof m->Password1)) {}
    else if (TextOption(option, "pw2=", m->Password2, sizeof m->Password2)) {}
    else if (!strncmp(option, "delay=", 6)) {
        char* end;
        double d = strtod(option + 6, &end);
        if (*end || end == option + 6 || !(d >= 0) || d > MAX_CONNECT_DELAY_S) return 0;
        m->ConnectDelay = d;
    } else return 0;
    return 1;
}

// The call ends: carrier drops and the modem takes commands again.
static void EndCall(SimUnit* unit, int tell) {
    SimModem* m = &unit->ModemLine;
    int inCall = m->Carrier || m->Phase != SIM_MODEM_COMMAND;
    m->Carrier = 0;
    m->Phase = SIM_MODEM_COMMAND;
    m->PromptAt = 0;
    m->EscapeAt = 0;
    m->PlusCount = 0;
    m->LineLength = 0;
    if (inCall && tell) Result(unit, "NO CARRIER");
}

// ---- commands ---------------------------------------------------------------

static void SkipDigits(const char** p) {
    while (isdigit((unsigned char)**p)) (*p)++;
}

// One AT command line (after "AT"); answers OK, ERROR or the dial's result later.
static void Command(SimUnit* unit, const char* p) {
    SimModem* m = &unit->ModemLine;
    while (*p) {
        char c = (char)toupper((unsigned char)*p++);
        switch (c) {
        case ' ':
            break;
        case 'Z':
            if (m->Carrier) EndCall(unit, 0);
            m->Echo = m->EchoProfile;
            SkipDigits(&p);
            break;
        case '&':
            if (toupper((unsigned char)*p) == 'F') m->Echo = m->EchoProfile;
            if (*p) p++;
            SkipDigits(&p);
            break;
        case 'E':
            m->Echo = *p != '0';
            SkipDigits(&p);
            break;
        case 'H':
            SkipDigits(&p);
            if (m->Carrier) EndCall(unit, 0);
            break;
        case 'O':
            SkipDigits(&p);
            if (!m->Carrier) {
                Result(unit, "NO CARRIER");
                return;
            }
            m->Phase = SIM_MODEM_ONLINE;
            Result(unit, "CONNECT");
            return;
        case 'D':
            if (m->Carrier) {
                Result(unit, "ERROR");
                return;
            }
            m->Calls++;
            m->Phase = SIM_MODEM_DIALLING;
            m->ResultAt = unit->Now + m->ConnectDelay;
            return;
        case 'A':
            Result(unit, "NO CARRIER");   // nobody calls this modem
            return;
        case 'S':
            SkipDigits(&p);
            if (*p == '?') {
                p++;
                Say(unit, "\r\n000\r\n");
            } else if (*p == '=') {
                p++;
                SkipDigits(&p);
            }
            break;
        default:
            if (!isalpha((unsigned char)c)) {
                Result(unit, "ERROR");
                return;
            }
            SkipDigits(&p);   // any other setting is taken as it is
        }
    }
    Result(unit, "OK");
}

static void CommandLine(SimUnit* unit, const char* line) {
    SimRecordLine(unit, line);
    if (toupper((unsigned char)line[0]) != 'A' || toupper((unsigned char)line[1]) != 'T') return;
    Command(unit, line + 2);
}

// ---- the remote end's prompts ------------------------------------------------------

static void Prompt(SimUnit* unit, int phase, double delay) {
    SimModem* m = &unit->ModemLine;
    m->Phase = phase;
    m->PromptAt = unit->Now + delay;
    if (m->PromptAt <= 0) m->PromptAt = 1e-9;
}

// The remote end after carrier: the prompts that have passwords, then the unit.
static void AfterPassword(SimUnit* unit, int phase, double delay) {
    SimModem* m = &unit->ModemLine;
    if (phase <= SIM_MODEM_PROMPT1 && m->Password1[0]) Prompt(unit, SIM_MODEM_PROMPT1, delay);
    else if (phase <= SIM_MODEM_PROMPT2 && m->Password2[0]) Prompt(unit, SIM_MODEM_PROMPT2, delay);
    else {
        m->Phase = SIM_MODEM_ONLINE;
        m->PromptAt = 0;
        SimQueueLine(unit, "\r\n", 2);
    }
}

// 1 when the answer is the password; the answer to "DB>" may end in "-".
static int PasswordMatches(const char* answer, int length, const char* password, int dashAllowed) {
    if (dashAllowed && length > 0 && answer[length - 1] == '-') length--;
    return (int)strlen(password) == length && strncmp(answer, password, length) == 0;
}

static void PasswordLine(SimUnit* unit, const char* line, int length) {
    SimModem* m = &unit->ModemLine;
    char masked[SIM_MODEM_LINE_MAX + 1];
    memset(masked, '*', length);
    masked[length] = 0;
    SimRecordLine(unit, masked);            // the record never holds a password
    if (m->PromptAt) return;                // typed before the prompt: not an answer
    int first = m->Phase == SIM_MODEM_PROMPT1;
    if (!PasswordMatches(line, length, first ? m->Password1 : m->Password2, !first)) {
        Prompt(unit, m->Phase, REPROMPT_DELAY_S);
        return;
    }
    AfterPassword(unit, first ? SIM_MODEM_PROMPT2 : SIM_MODEM_ONLINE, PROMPT_DELAY_S / 5);
}

// ---- input and time ----------------------------------------------------------------

// Collects a line ended by carriage return; gives 1 with it in m->Line.
static int CollectLine(SimModem* m, char c) {
    if (c == '\r') {
        m->Line[m->LineLength] = 0;
        return 1;
    }
    if (c == '\n') return 0;
    if (c == '\b' || c == 0x7f) {
        if (m->LineLength > 0) m->LineLength--;
        return 0;
    }
    if (m->LineLength < SIM_MODEM_LINE_MAX) m->Line[m->LineLength++] = c;
    return 0;
}

static void OnlineByte(SimUnit* unit, char c) {
    SimModem* m = &unit->ModemLine;
    if (c == '+') {
        if (++m->PlusCount == 3) m->EscapeAt = unit->Now;
        else if (m->PlusCount > 3) m->EscapeAt = 0;
    } else {
        m->PlusCount = 0;
        m->EscapeAt = 0;
    }
    SimUnitFeed(unit, &c, 1);
}

void SimModemInput(SimUnit* unit, const char* bytes, int count) {
    SimModem* m = &unit->ModemLine;
    for (int i = 0; i < count; i++) {
        char c = bytes[i];
        switch (m->Phase) {
        case SIM_MODEM_ONLINE:
            OnlineByte(unit, c);
            break;
        case SIM_MODEM_DIALLING:
            break;                          // the modem is busy dialling
        case SIM_MODEM_PROMPT1:
        case SIM_MODEM_PROMPT2:
            if (CollectLine(m, c)) {
                int length = m->LineLength;
                m->LineLength = 0;
                PasswordLine(unit, m->Line, length);
            }
            break;
        default:
            if (!m->Dtr) break;             // DTR down: the modem takes no commands
            if (m->Echo) SimQueueLine(unit, &c, 1);
            if (CollectLine(m, c)) {
                m->LineLength = 0;
                CommandLine(unit, m->Line);
            }
        }
    }
}

void SimModemStep(SimUnit* unit, double now) {
    SimModem* m = &unit->ModemLine;
    switch (m->Phase) {
    case SIM_MODEM_DIALLING:
        if (now < m->ResultAt) break;
        if (m->DialResult == SIM_DIAL_BUSY) {
            m->Phase = SIM_MODEM_COMMAND;
            Result(unit, "BUSY");
        } else if (m->DialResult == SIM_DIAL_NO_CARRIER) {
            m->Phase = SIM_MODEM_COMMAND;
            Result(unit, "NO CARRIER");
        } else if (m->DialResult == SIM_DIAL_CONNECT) {
            m->Carrier = 1;
            Result(unit, "CONNECT 9600");
            AfterPassword(unit, SIM_MODEM_PROMPT1, PROMPT_DELAY_S);
        }
        break;                              // no answer: it dials on until hung up
    case SIM_MODEM_PROMPT1:
    case SIM_MODEM_PROMPT2:
        if (m->PromptAt && now >= m->PromptAt) {
            m->PromptAt = 0;
            Say(unit, m->Phase == SIM_MODEM_PROMPT1 ? "\r\nPASSWORD>" : "\r\nDB>");
        }
        break;
    case SIM_MODEM_ONLINE:
        if (m->EscapeAt && now >= m->EscapeAt + ESCAPE_GUARD_S) {
            m->EscapeAt = 0;
            m->PlusCount = 0;
            m->Phase = SIM_MODEM_ONLINE_COMMAND;
            Result(unit, "OK");
        }
        break;
    default:
        break;
    }
}

double SimModemNextDue(const SimUnit* unit) {
    const SimModem* m = &unit->ModemLine;
    switch (m->Phase) {
    case SIM_MODEM_DIALLING: return m->DialResult == SIM_DIAL_NO_ANSWER ? 1e300 : m->ResultAt;
    case SIM_MODEM_PROMPT1:
    case SIM_MODEM_PROMPT2: return m->PromptAt ? m->PromptAt : 1e300;
    case SIM_MODEM_ONLINE: return m->EscapeAt ? m->EscapeAt + ESCAPE_GUARD_S : 1e300;
    default: return 1e300;
    }
}

// ---- the modem lines ----------------------------------------------------------------------

int SimUnitCarrier(SimUnit* unit) {
    if (!unit) return 0;
    return unit->Modem ? unit->ModemLine.Carrier : 1;
}

void SimUnitSetDTR(SimUnit* unit, int on) {
    if (!unit || !unit->Modem) return;
    SimModem* m = &unit->ModemLine;
    if (m->Dtr && !on) EndCall(unit, 1);    // the modem hangs up when DTR drops
    m->Dtr = on != 0;
}

void SimUnitDropLine(SimUnit* unit) {
    if (unit && unit->Modem && unit->ModemLine.Phase != SIM_MODEM_COMMAND) EndCall(unit, 1);
}

int SimUnitModemCalls(SimUnit* unit) { return unit && unit->Modem ? unit->ModemLine.Calls : 0; }

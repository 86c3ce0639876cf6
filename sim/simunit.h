// A simulated receiver unit: it takes the bytes the program sends, answers
// queries and commands as a unit of its product type would, and produces the
// bytes the unit sends, paced by the clock it is stepped with.
// Used by the sim: devices of the program, by rxsim and by the tests.
#pragma once

struct SimUnit;

// model: "PRODUCT[,OPTION...]", PRODUCT one of 2600, 2612, 7612, 7412, 7512nav,
// 7512ref; options "modem", "beacon", "utc", "local"; for the modem "busy",
// "nocarrier", "noanswer" (the dial's result), "garbage" (noise before every
// answer), "noecho", "delay=SECONDS" (until CONNECT), "pw1=TEXT" and
// "pw2=TEXT" (the remote "PASSWORD>" and "DB>" prompts; a modem option implies
// "modem"); and for integrity monitor runs "im" (a Navigator whose positions
// scatter around the base position with a known spread, navigating with
// differential corrections), "far" (the same, 30 m north of the base) and
// "nodgps" (the same, without corrections); "reset=SECONDS" (how long a
// reset keeps the unit silent, 5 s unless given), "baud=RATE" (the rate of
// its control port: 150 to 19200, 9600 unless given) and "moderr" or
// "moderr=SECONDS" (beacon modulator errors every 15 s or as given, instead
// of every few minutes). Gives 0 and a one-line reason in err for a model it
// does not know.
SimUnit* SimUnitCreate(const char* model, char* err, int errSize);
void     SimUnitDestroy(SimUnit* unit);
// Whole-program fuzz runs that put back a kept state of the program: when
// set and it gives 1 for a unit being destroyed, the unit is kept (the kept
// state refers to it) instead of freed.
extern int (*SimUnitKeepHook)(SimUnit* unit);
// The bytes of a unit's state: a unit is one plain record, which may be copied
// whole onto another unit (whole-program fuzz runs put a kept state back).
unsigned long SimUnitStateSize();
// Bytes the program sent to the unit.
void     SimUnitInput(SimUnit* unit, const char* bytes, int count);
// Advances the unit to nowSeconds and copies at most cap bytes that it sends
// by then into out; gives the count. Call again while it gives cap.
int      SimUnitStep(SimUnit* unit, double nowSeconds, char* out, int cap);
// Advances the unit to nowSeconds; what it sends by then waits for the next
// step. A caller that steps the unit only when it is due calls this before
// SimUnitInput, so that the input is taken at its own time.
void     SimUnitAdvance(SimUnit* unit, double nowSeconds);
// The unit's data port: advances the unit as SimUnitStep does and copies at
// most cap bytes of what left its other ports by then (raw data records,
// the equipment port's NMEA sentences) into out; gives the count.
int      SimUnitStepData(SimUnit* unit, double nowSeconds, char* out, int cap);
// As SimUnitNextDue, for the data port.
double   SimUnitNextDueData(SimUnit* unit);
// The bit rate at which the PC listens on the unit's link (0: not known).
// While it differs from the rate of the unit's control port, each end hears
// the other's characters garbled, as a UART at the wrong rate does.
void     SimUnitSetHostRate(SimUnit* unit, long baud);
// The rate of the unit's control port as its port settings say (0 unknown).
long     SimUnitLinkRate(const SimUnit* unit);
// A silent unit takes input but sends nothing (for tests of silence).
void     SimUnitSetSilent(SimUnit* unit, int silent);
// The complete lines the unit received, in order (for tests).
int         SimUnitReceivedCount(SimUnit* unit);
const char* SimUnitReceivedLine(SimUnit* unit, int index);
void        SimUnitClearReceived(SimUnit* unit);
// Unit time of the next output the unit has without input: its last step's
// time while output waits to be taken, else the next periodic output, the
// end of a restart or the modem's next event (a very large value when
// nothing is due), so that a caller may step it only then; answers to input
// are ready at the next step in any case.
double      SimUnitNextDue(SimUnit* unit);

// The modem lines of a unit behind a simulated Hayes modem: carrier detect
// (always 1 for a unit without a modem) and DTR (dropping it hangs up).
int  SimUnitCarrier(SimUnit* unit);
void SimUnitSetDTR(SimUnit* unit, int on);
// The telephone line drops in mid-call: NO CARRIER, carrier off (tests).
void SimUnitDropLine(SimUnit* unit);
// Dial commands the modem has taken (tests).
int  SimUnitModemCalls(SimUnit* unit);
// Integrity monitor runs: moves a scattering unit's positions north by
// metres, and switches its differential corrections.
void        SimUnitSetImOffset(SimUnit* unit, double northMetres);
void        SimUnitSetDifferential(SimUnit* unit, int on);
// Almanac lines the unit took: its almanac sentences ("$PXKRG,011", "$GPALM")
// and lines of text that are no sentence (tests).
long        SimUnitAlmanacLines(SimUnit* unit);
// Hardware resets of the beacon modulator (062) the unit took (tests).
int         SimUnitModulatorResets(SimUnit* unit);
// The user message of the last 051 a Reference Station took ("" when none).
const char* SimUnitUserMessage(SimUnit* unit);

// Cost of drawing forms on the headless console: a full FormDraw and a
// FormRefresh of a 100-field table form (ten records of ten mixed fields, as
// the beacon almanac uses), and a FormDraw of a framed, labelled form.
// Budget: each well under a millisecond.
#include <benchmark/benchmark.h>

#include "app/mode.h"
#include "app/settings.h"
#include "platform/console.h"
#include "receiver/state.h"
#include "tui/fields.h"
#include "tui/form.h"
#include "tui/screen.h"

int16_t ImMode = 0;

enum { RECORDS = 10, MEMBERS = 10, TABLE_FIELDS = RECORDS * MEMBERS };

static const char* const Health[] = {" ", "+", "-"};
static const char* const Rates[] = {"25", "50", "100", "110", "150", "200", "250", "300"};
static const char* const Modulations[] = {"MSK", "FSK"};
static const char* const Framings[] = {"Sync", "Async"};
static const char* const NoYes[] = {"N", "Y"};

static BeaconAlmanacEntry Records[RECORDS];
// One entry more than the fields, for the empty descriptor that ends the table: FormDraw is given
// no count.
static FldDesc Table[TABLE_FIELDS + 1];

// ORDER: the members of BeaconAlmanacEntry.
struct MemberColumn { int col, width, prec, type; const char* const* choices; int count; };
static const MemberColumn Columns[MEMBERS] = {
    {4, 7, 0, FT_LAT, nullptr, 0},     {14, 8, 0, FT_LON, nullptr, 0},
    {26, 4, 0, FT_INT, nullptr, 0},    {33, 5, 1, FT_FLOAT, nullptr, 0},
    {42, 1, 3, FT_CHOICE, Health, 3},  {47, 4, 0, FT_INT, nullptr, 0},
    {54, 3, 8, FT_CHOICE, Rates, 8},   {61, 3, 2, FT_CHOICE, Modulations, 2},
    {67, 5, 2, FT_CHOICE, Framings, 2}, {76, 1, 2, FT_CHOICE, NoYes, 2},
};

// The pointers stand in the order of Columns, since BuildTable uses one m for both. If the orders
// differed, a field would read its member as the wrong type.
static void* MemberOf(BeaconAlmanacEntry* e, int m) {
    void* members[MEMBERS] = {&e->Latitude, &e->Longitude, &e->Range, &e->Frequency, &e->Health,
                              &e->StationId, &e->BitRate, &e->Modulation, &e->Framing, &e->Edac};
    return members[m];
}

static void BuildTable() {
    for (int r = 0; r < RECORDS; r++) {
        BeaconAlmanacEntry* e = &Records[r];
        *e = BeaconAlmanacEntry{(0.5 + r * 0.01), -(1.5 + r * 0.01), (int16_t)(100 + r), 290.5f, 1,
                                (int16_t)(500 + r), 2, 0, 1, 1};
        for (int m = 0; m < MEMBERS; m++) {
            const MemberColumn& c = Columns[m];
            // Fields lie record by record: record 3, member 4 is Table[34], drawn on row 13 at
            // column 42.
            FldDesc& f = Table[r * MEMBERS + m];
            // The sixth value has two uses: the number of choices for FT_CHOICE, the precision for
            // other types. The descriptor keeps a pointer into Records, so a later change to a
            // record is seen by the form without rebuilding the table.
            f = FldDesc{MemberOf(e, m), "", (uint8_t)(10 + r), (uint8_t)c.col, (uint8_t)c.width,
                        (uint8_t)(c.type == FT_CHOICE ? c.count : c.prec), c.choices, (uint8_t)c.type,
                        FF_NOFRAME | FF_NOLABEL, 0, 0, UT_ALL};
        }
    }
    Table[TABLE_FIELDS] = FldDesc{};
}

static int16_t Numbers[12];
static double Reals[6];
static int8_t Choices[6];
static const char* const OffOn[] = {"Off", "On"};
static FldDesc Framed[25];

// Three columns of eight framed fields with two-line labels.
static void BuildFramed() {
    static const char* const Labels[3] = {"Elevation\nMask", "Altitude\nHold", "Position\nLatitude"};
    for (int i = 0; i < 24; i++) {
        // Labels start on rows 7 to 21, two apart, so a label's two lines end just above the next
        // label. Field 13 is in column 1 with its label at row 17, column 29, and its value at row
        // 18, column 42.
        int column = i / 8, row = 7 + (i % 8) * 2;
        FldDesc& f = Framed[i];
        int kind = i % 4;
        // Each group of four fields has two integers, a choice and a latitude. The divisors keep
        // the indexes inside the arrays: the last integer, i = 21, uses Numbers[10], and i = 23
        // uses Reals[5].
        if (kind == 0 || kind == 1) f = FldDesc{&Numbers[i / 2], Labels[0], 0, 0, 5, 0, nullptr, FT_INT, 0, 0, 0, UT_ALL};
        else if (kind == 2) f = FldDesc{&Choices[i / 4], Labels[1], 0, 0, 0, 2, OffOn, FT_CHOICE, 0, 0, 0, UT_ALL};
        else f = FldDesc{&Reals[i / 4], Labels[2], 0, 0, 0, 3, nullptr, FT_LAT, 0, 0, 0, UT_ALL};
        f.row = (uint8_t)(row + 1), f.col = (uint8_t)(16 + column * 26);
        f.labelRow = (uint8_t)row, f.labelCol = (uint8_t)(3 + column * 26);
    }
    Framed[24] = FldDesc{};
}

// Runs once before the benchmarks, which share the console and both tables, so none of this is
// timed. The console is started first because the window and wrap calls act on it.
static void Setup() {
    ConStart(CON_BACKEND_HEADLESS);
    ReceiverStateInit();
    SelectColourScheme();
    FullWindow();
    ConWrap(0);
    BuildTable();
    BuildFramed();
}

static void BM_FormDrawTable100(benchmark::State& state) {
    for (auto _ : state) FormDraw(Table);
}
BENCHMARK(BM_FormDrawTable100);

static void BM_FormRefreshTable100(benchmark::State& state) {
    // The untimed first draw puts the form on the screen, so the loop measures updates of a form
    // already shown.
    FormDraw(Table);
    for (auto _ : state) {
        // Changes the value behind Table[2], so every refresh finds one changed field among the
        // hundred; without it, the loop would time a refresh with nothing new to show.
        Records[0].Range++;
        FormRefresh(Table);
    }
}
BENCHMARK(BM_FormRefreshTable100);

static void BM_FormDrawFramed24(benchmark::State& state) {
    for (auto _ : state) FormDraw(Framed);
}
BENCHMARK(BM_FormDrawFramed24);

// Written out in place of BENCHMARK_MAIN so that Setup precedes every benchmark and ConStop
// follows the last one, whichever of them a command-line filter selects.
int main(int argc, char** argv) {
    Setup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ConStop();
    return 0;
}

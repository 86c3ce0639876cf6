// Field conversions both ways, with the floating-point traps armed: the
// display text of any value of every field type (Fld2C), the entry of any
// text (C2Fld), the sentence-field and display forms of numbers, angles,
// times and dates, the entry parsers, the calendar, and the scanners that
// read received fields.
//
// Input: type, width, decimals, flags, eight bytes of value, then the text.
#include "harness.h"
#include "app/mode.h"
#include "platform/console.h"
#include "receiver/scan.h"
#include "tui/fields.h"
#include <cstring>

int16_t ImMode = 0;

static const char* const Choices[] = {"Off", "On", " ", "Compressed"};
enum { CHOICES = 4, HEADER = 12 };

union Value {
    int8_t   choice;
    int16_t  i16;
    int32_t  i32;
    uint16_t bits;
    float    f;
    double   d;
    char     text[FIELD_BUF + 8];
};

static void ShowEveryForm(double d, float f, int32_t l, int prec, int width) {
    char out[FIELD_BUF + 16];
    FmtDoubleField(out, d, width, prec);
    FmtFloatField(out, f, width, prec);
    FmtIntField(out, (int16_t)l, width);
    FmtLongField(out, l, width);
    LatNmea(d, prec, out);
    LonNmea(d, prec, out);
    LatText(out, d, prec);
    LonText(out, d, prec);
    TimeText(out, l);
    DateText(out, (int16_t)l);
    ConSetCursor(10, 1);
    PutReal(d, width, prec);
    PutLong(l, width);
    int day, month, year;
    DaysToDate((int16_t)l, &day, &month, &year);
    DayOfWeek(day, month, year);
    DayOfYear(day, month, year);
}

static void ReadEveryForm(const char* text) {
    int err;
    ParseLatLon(text, &err);
    ParseTime(text);
    ParseDate(text);
    ScanReal(text);
    ScanFloat(text);
    ScanInt(text);
    ScanLong(text);
    ScanByte(text);
    ScanLatLon(text, text + strlen(text) / 2);
    for (int flags = 0; flags < 8; flags++) FitField(text, (int)(strlen(text) % 30), flags);
    uint8_t bytes[BEACON_RECORD_BYTES];
    HexToBytes(text, bytes, (int)(strlen(text) / 2 < BEACON_RECORD_BYTES ? strlen(text) / 2 : BEACON_RECORD_BYTES));
    if (strlen(text) >= BEACON_RECORD_HEX) {
        BeaconAlmanacEntry entry;
        UnpackBeaconAlmanac(text, &entry);
    }
    char copy[FIELD_BUF];
    StrCopyN(copy, text, sizeof copy);
    SqueezeBlanks(copy);
    SuppressZeros(copy);
    UpperCase(copy);
    TrimRight(copy);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER) return 0;
    FldDesc field = {};
    Value value, scratch;
    memset(&value, 0, sizeof value);
    memset(&scratch, 0, sizeof scratch);
    // Descriptors are the program's own: valid types, widths within the
    // field limit, choice counts within the choice table.
    field.type = (uint8_t)(data[0] % FT_BITS + 1);
    field.width = (uint8_t)(data[1] % (FIELD_TEXT_MAX + 1));
    field.prec = field.type == FT_CHOICE ? (uint8_t)(data[2] % (CHOICES + 1)) : data[2];
    field.flags = data[3];
    field.choices = Choices;
    field.label = "Field";
    field.unitMask = UT_ALL;
    field.value = field.type == FT_BUTTON ? nullptr : &value;
    memcpy(&value, data + 4, 8);
    if (field.type == FT_TEXT) value.text[FIELD_TEXT_MAX] = 0;
    std::string text((const char*)data + HEADER, size - HEADER);
    if (text.size() > FIELD_TEXT_MAX) text.resize(FIELD_TEXT_MAX);
    text = text.c_str();   // up to the first NUL, as a typed text ends

    FuzzArmTraps();
    char shown[FIELD_BUF];
    Fld2C(shown, &field, nullptr, data[3] & 1);
    // Choices and buttons have no text entry: their editors never convert text.
    if (field.type != FT_CHOICE && field.type != FT_BUTTON) {
        C2Fld(&scratch, &field, text.c_str());
        Fld2C(shown, &field, &scratch, 0);
        C2Fld(&scratch, &field, shown);   // the shown text entered again
    }
    double d;
    float f;
    int32_t l;
    memcpy(&d, data + 4, 8);
    memcpy(&f, data + 4, 4);
    memcpy(&l, data + 8, 4);
    ShowEveryForm(d, f, l, data[2] % 16, field.width);
    ReadEveryForm(text.c_str());
    FuzzDisarmTraps();
    return 0;
}

// The form loop: draws a form, redraws its values, moves the cursor between
// its fields by their places on the screen, hands the current field to the
// field editor and gives the screen the index of a field whose value the
// operator accepted. Owns CurField.
//
// How a screen declares its form: a table of FldDesc rows ended by an empty
// row, an enum of field indices in the same order, and one help line per field.
// The table is not const: FormDraw fixes widths and label places, and the
// editors and the screen keep FF_CHANGED (and switch FF_READONLY, FF_HIDDEN).
//
//   static int16_t ElevationMask;
//   static int8_t  AltitudeHold;
//   static double  TruthLat;
//   static const char* const OffOn[] = {"Off", "On"};
//
//   enum { F_MASK, F_HOLD, F_LAT, F_SEND, F_COUNT };   // ORDER: rows of NavForm
//   static FldDesc NavForm[] = {
//   //  value           label               row col wid prec choices type       flags        lRow lCol units
//      {&ElevationMask, "Elevation\nMask",   11,  6,  2, 0,   nullptr, FT_INT,    0,           8,   4,  UT_ALL},
//      {&AltitudeHold,  "Altitude Hold",     11, 30,  0, 2,   OffOn,   FT_CHOICE, 0,           9,  28,  UT_ANY_NAV},
//      {&TruthLat,      "Latitude",          15,  6,  0, 3,   nullptr, FT_LAT,    FF_DEBUG,   13,   4,  UT_ALL},
//      {nullptr,        "Send",              15, 40,  0, 0,   nullptr, FT_BUTTON, 0,           0,   0,  UT_ALL},
//      {},                                   // end of the form
//   };
//   static const char* const NavHelps[] = {
//       "Elevation mask in degrees",
//       "Hold the altitude fixed",
//       "Latitude of the truth position",
//       "Send the settings to the unit",
//   };
//   static_assert(FormSize(NavForm) == F_COUNT && HelpSize(NavHelps) == F_COUNT, "one help per field");
//
// and runs it (see FormLoop):
//
//   CurrentScreen = 6; CurField = 0;
//   ... reload: variables to their no-value markers, GETDATA, then
//   ScreenFrame(" Navigation Control "); FormDraw(NavForm); ShowUnit(&NavForm[F_MASK], "degrees");
//   for (;;) {
//       int r = FormLoop(NavForm, NavHelps);
//       if (r < 0) break;
//       ... send the groups whose fields have FF_CHANGED, clear those flags,
//       ... reload after a failed send, else FormRefresh(NavForm).
//   }
#pragma once
#include <cstddef>
#include <cstdint>

#include "tui/fields.h"

extern int16_t CurField;

// Fields of a form table (without the ending row) and lines of a help table.
template <size_t N> constexpr int FormSize(const FldDesc (&)[N]) { return (int)N - 1; }
template <size_t N> constexpr int HelpSize(const char* const (&)[N]) { return (int)N; }

// Field styles of ShowField: bit 0 changed, bit 1 current.
enum { STYLE_NORMAL = 0, STYLE_CHANGED = 1, STYLE_CURRENT = 2, STYLE_CHANGED_CURRENT = 3 };

// Clears the working area, draws every label, frame and value, clears all
// FF_CHANGED flags, moves CurField to an active field and writes the key line.
void FormDraw(FldDesc* form);
// Redraws every value in the normal style; labels and frames stay.
void FormRefresh(const FldDesc* form);
// Gives the index of the field whose value was accepted, -1 when the operator
// leaves the form. helps[i] is the help line of field i.
int  FormLoop(FldDesc* form, const char* const* helps);
// Draws one value (value empty: the field's own variable) in a style; a field
// with FF_CHANGED always gets the changed bit. Nothing for buttons and fields
// that are not drawn.
void ShowField(const FldDesc* field, const void* value, int style);
// A unit text after the value; gives 0 without writing when the field is not drawn.
int  ShowUnit(const FldDesc* field, const char* text);
void ShowFormKeys();
// Writes text at (row, col) with every further line starting in col.
void WriteLabel(int row, int col, const char* text);

// ---- the operator's changes against the unit's reports ----------------------
// A field marked changed holds the operator's value until the screen sends
// or drops it: no decoder writes over it, whether the sentence answers a
// fetch or came unasked (periodic reports arrive while a form is open and
// while its changes are being sent). The guarded fields are those of the
// open forms: FormDraw and FormLoop open a form (on top of those opened
// before it), FormLoop closes it when the operator leaves it, and CloseForms
// closes them all once the screen that opened them has returned.
enum { OPEN_FORMS_MAX = 4, HELD_FIELDS_MAX = 64 };
struct HeldField {
    void*   Value;
    int     Size;
    uint8_t Bytes[FIELD_BUF];
};
struct HeldFields {
    int       Count;
    HeldField Fields[HELD_FIELDS_MAX];
};
void CloseForms();
// The bytes of a field's variable (0 for a button).
int  FieldValueSize(const FldDesc* field);
// Copies the value of every changed field of the open forms into held.
void HoldChangedFields(HeldFields* held);
// Puts back every held value that was written over since.
void KeepChangedFields(const HeldFields* held);

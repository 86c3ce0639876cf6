// Switching the display between the text screen and the plot's graphics mode.
#include "app/settings.h"
#include "app/cycle.h"
#include "platform/console.h"
#include "tui/screen.h"

// Sets the video mode for a top window layout: layout 2 enters graphics and only unsets the cached
// status values; any other restores text mode, clears the screen and redraws the top window.
void SetDisplayMode(int layout) {
    CurrentScreen = 6;
    TopWindowLayout = (int16_t)layout;
    if (layout == 2) {
        ConSetVideoModeRows(VIDEO_MAX_RESOLUTION, 25);
        GraphicsActive = 1;
        SelectColourScheme();
        TopWindowCacheResetHook();
        return;
    }
    ConSetVideoMode(VIDEO_DEFAULT_TEXT);
    ConCursorVisible(0);
    ConWrap(0);
    GraphicsActive = 0;
    SelectColourScheme();
    FullWindow();
    SetColour(ColourScheme[SLOT_BACKGROUND]);
    ConClearWindow();
    TopWindowRedrawHook();
}

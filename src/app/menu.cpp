// The main menu. Until the menu screens exist this is a plain working screen
// that keeps the units served and leaves through the orderly exit on Esc or
// Alt-X.
#include "app/menu.h"
#include "app/cycle.h"
#include "app/shutdown.h"
#include "tui/keys.h"
#include "tui/screen.h"

int16_t MenuState;

void MainMenu() {
    for (;;) {
        CurrentScreen = 3;
        ScreenFrame("MAIN MENU");
        ShowHelp("<Esc> or <Alt-X> to exit the program");
        int key = WaitKey();
        if (key == KEY_ESC || key == KEY_ALT_X) ExitProgram();
    }
}

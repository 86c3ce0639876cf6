// The main menu: the operator's entry to every screen; it never returns.
#pragma once
#include <cstdint>

extern int16_t MenuState;    // 0 CDU, 3 Integrity Monitor; the menu's own states later
void MainMenu();

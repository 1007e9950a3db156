#include "engine/game_table.h"

// the main window's client area as designed, in twips
GameTable::GameTable() : platform::Form(10044, 8340) {}

GameTable::~GameTable() = default;

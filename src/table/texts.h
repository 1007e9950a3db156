#pragma once
// The texts of the main window's three boxes.
#include <QString>

QString englishRules();  // Text1
QString italianRules();  // Text3
QString aboutText();     // Text4

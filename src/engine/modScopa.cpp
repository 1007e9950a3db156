/*
 * Keeps the table and score-sheet handles that registerForms stores and returns them by reference;
 * either getter throws std::logic_error until registration.
 */
#include "engine/modScopa.h"

#include <stdexcept>

namespace {
platform::FormHandleBase* tableHandle = nullptr;
platform::FormHandleBase* scoreHandle = nullptr;
}  // namespace

platform::FormHandleBase& frmscopaHandle() {
  if (!tableHandle) throw std::logic_error("the main window is not registered");
  return *tableHandle;
}

platform::FormHandleBase& frmscoreHandle() {
  if (!scoreHandle) throw std::logic_error("the score sheet is not registered");
  return *scoreHandle;
}

// A later call replaces both handles.
void registerForms(platform::FormHandleBase& table, platform::FormHandleBase& score) {
  tableHandle = &table;
  scoreHandle = &score;
}

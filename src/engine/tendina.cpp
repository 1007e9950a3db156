/*
 * Runs the generic curtain wipe on a real window.
 */
#include "engine/tendina.h"

#include "engine/modScopa.h"

void tendina(platform::Form& window, platform::Colour colour) { tendinaOn(window, colour); }

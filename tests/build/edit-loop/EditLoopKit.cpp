/*
 * Defines the kit's exported function, which answers the fixed value 42.
 */
#include "EditLoopKit.h"

int EditLoopKitAnswer() { return 42; }

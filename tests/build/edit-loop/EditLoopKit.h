/*
 * Declares the kit's single function with C linkage and default visibility, so it is exported.
 */
#pragma once
extern "C" __attribute__((visibility("default"))) int EditLoopKitAnswer();

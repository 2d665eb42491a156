#pragma once
// What QuartzCore exports: its classes, constants and functions. Everything else stays inside.
#define QUARTZCORE_EXPORT extern "C" __attribute__((visibility("default")))
#define QUARTZCORE_CLASS __attribute__((visibility("default")))
#define QUARTZCORE_PRIVATE __attribute__((visibility("hidden")))

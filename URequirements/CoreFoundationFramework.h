#pragma once
// The CoreFoundation framework, opened by its path in the system's Frameworks folder, for the
// functions that are looked up in it by name, so that a CoreFoundation without one of them
// still works.

// The framework's handle (dlopen), opened once; null when it cannot be opened.
void* coreFoundationFramework();

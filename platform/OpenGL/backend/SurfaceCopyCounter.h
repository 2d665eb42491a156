#pragma once
// How many times a surface's pixels went through the CPU on their way between memory and GL
// (an upload, a read-back). Benchmarks and tests watch it from outside the framework: when the
// environment names a descriptor in MOXICAM_SURFACE_COPY_COUNTER_FD, a 64-bit counter at the
// start of that file counts each copy.
namespace OpenGLBackend {

void countSurfaceCopy();

}  // namespace OpenGLBackend

#pragma once

// Marks a function whose loops run once per pixel or sample and make no
// decision about the file's structure. Coverage instrumentation (the fuzzing
// build) would trace every comparison in them, which costs more than the
// decoding itself and teaches the fuzzer nothing.
#if defined(__clang__)
#define PICTAVOR_PIXEL_LOOP __attribute__((no_sanitize("coverage")))
#else
#define PICTAVOR_PIXEL_LOOP
#endif

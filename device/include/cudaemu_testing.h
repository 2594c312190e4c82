// Test hooks of the emulated platform, for tests that run several set-ups in one process.
#ifndef CUDAEMU_TESTING_H
#define CUDAEMU_TESTING_H

#ifdef __cplusplus
extern "C" {
#endif

// Destroys every context with its memory and modules, forgets the devices and reads
// CUDAEMU_DEVICES, CUDAEMU_FAIL and CUDAEMU_DRIVER_VERSION again on next use (cuInit is needed
// again).
__attribute__((visibility("default"))) void cudaemuResetPlatform(void);

// Reads CUDAEMU_FAIL again and restarts its call counts; everything else stays. Returns 0 when
// the setting was accepted, -1 when it is malformed (then no failure is injected).
__attribute__((visibility("default"))) int cudaemuReloadFailureSetting(void);

#ifdef __cplusplus
}
#endif

#endif  // CUDAEMU_TESTING_H

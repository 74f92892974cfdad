// libFuzzer walks the coverage counters of every instrumented library after each input, so a
// library unloaded during a run would leave that walk reading unmapped memory. In the fuzz
// programs nothing is ever unloaded: the engine's closes are answered here as done, and each
// library stays loaded (and counted) for the whole run.
extern "C" __attribute__((visibility("default"))) int dlclose(void*) { return 0; }

// A shared library in the engine's place that is not tarvex-convert's engine: it has no entry.
extern "C" __attribute__((visibility("default"))) int TarvexSomethingElse() {
    return 0;
}

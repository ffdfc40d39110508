// Prints the duration the conversion core finds for a file: lets the benchmark time the probe on
// its own, for a container that states its duration and for one that does not.
#include <cstdio>

#include "convert/media_probe.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: tarvex-probe-duration INPUT\n", stderr);
        return 2;
    }
    const auto duration = tarvex::ProbeMediaDuration(argv[1]);
    if (!duration) {
        std::fprintf(stderr, "no duration for %s\n", argv[1]);
        return 1;
    }
    std::printf("%.7f\n", static_cast<double>(*duration) / tarvex::kUnitsPerSecond);
    return 0;
}

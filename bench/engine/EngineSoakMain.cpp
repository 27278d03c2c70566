// engine_soak: an hour of card time through the whole engine on the shared
// manual card clock (a 15-minute real run when the clock cannot be had), with
// its report. QN_SOAK_MINUTES sets another span of card time; QN_SOAK_REAL=1
// runs on the real clock. Exits 1 when the frames went out of order, the close
// failed or something was left allocated.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/engine/BenchCardEnvironment.h"
#include "bench/engine/EngineSoak.h"

int main() {
    const char* real = std::getenv("QN_SOAK_REAL");
    qn::bench::UseOwnSimulatedCard("soak", real == nullptr || std::string(real) != "1");
    qn::soak::SoakOptions options;
    if (const char* minutes = std::getenv("QN_SOAK_MINUTES"))
        options.periods = std::strtoull(minutes, nullptr, 10) * 1500;
    options.overlayHelper = QN_SOAK_OVERLAY_HELPER;
    options.progress = true;
    const qn::soak::SoakReport r = qn::soak::RunSoak(options);
    std::printf("%s", r.Text().c_str());
    std::fflush(stdout);
    return r.opened && r.InOrder() && r.closed && r.Balanced() ? 0 : 1;
}

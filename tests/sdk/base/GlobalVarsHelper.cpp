// Test helper: opens the named mutexes of the cards given as arguments and
// prints, one line per mutex, its name, whether it existed, and whether it could
// be taken at once ("acquired", released again) or not ("timeout").
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sdk/base/GlobalVars.h"

int main(int argc, char** argv) {
    std::vector<std::unique_ptr<CVq8800playGlobalVars>> cards;
    for (int i = 1; i < argc; ++i) {
        auto g = std::make_unique<CVq8800playGlobalVars>(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)));
        g->SetName("QuarnelVq8800play");
        if (g->CreateMutexes() != 1) return 2;
        for (CNamedMutex* m : {g->GetMcuMutex(), g->GetFpgaMutex(), g->GetIicMasterMutex0(), g->GetIicMasterMutex1()}) {
            const qn::os::WaitResult r = m->Lock(0);
            const bool got = r == qn::os::WaitResult::Signaled || r == qn::os::WaitResult::Abandoned;
            if (got) m->Unlock();
            std::printf("%s %d %s\n", m->GetName().c_str(), m->Existed() ? 1 : 0, got ? "acquired" : "timeout");
        }
        cards.push_back(std::move(g));
    }
    for (auto& g : cards) g->ReleaseMutexes();
    return 0;
}

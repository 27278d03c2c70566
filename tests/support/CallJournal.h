// A thread-safe record of the calls that fakes and recording components see,
// in order, for tests that check which calls were made and in what order.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace qn::test {

class CallJournal {
public:
    void Add(const std::string& call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // The calls so far, forgotten by the journal.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        out.swap(calls_);
        return out;
    }
    // How many calls begin with `prefix`.
    std::size_t Count(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t n = 0;
        for (const std::string& c : calls_) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace qn::test

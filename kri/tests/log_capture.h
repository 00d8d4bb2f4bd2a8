#pragma once
// Collects the log lines of the calling thread while it lives, and of the
// worker threads started meanwhile (they take their creator's logger).
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"

namespace kri_test {

struct Log_Line {
    base::Log_Level level;
    std::string text;
};

class Log_Capture {
public:
    Log_Capture() {
        base::Logger logger;
        logger.procedure = [](void* data, base::Log_Level level, std::string_view message,
                              const base::Source_Location&) {
            auto* capture = static_cast<Log_Capture*>(data);
            std::lock_guard<std::mutex> guard(capture->lock_);
            capture->lines.push_back({level, std::string(message)});
        };
        logger.data = this;
        previous_ = base::set_context_logger(logger);
    }
    ~Log_Capture() { base::set_context_logger(previous_); }
    Log_Capture(const Log_Capture&) = delete;
    Log_Capture& operator=(const Log_Capture&) = delete;

    bool has(base::Log_Level level, const std::string& text) const {
        std::lock_guard<std::mutex> guard(lock_);
        for (const Log_Line& line : lines)
            if (line.level == level && line.text == text) return true;
        return false;
    }
    std::vector<std::string> at(base::Log_Level level) const {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<std::string> out;
        for (const Log_Line& line : lines)
            if (line.level == level) out.push_back(line.text);
        return out;
    }

    std::vector<Log_Line> lines;

private:
    mutable std::mutex lock_;
    base::Logger previous_;
};

}  // namespace kri_test

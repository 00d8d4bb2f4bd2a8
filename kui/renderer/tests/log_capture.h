#pragma once
// Collects the log lines of the calling thread while it lives.
#include <string>
#include <vector>

#include "base/log.h"

namespace kui_renderer_test {

class Log_Capture {
public:
    Log_Capture() {
        base::Logger logger;
        logger.procedure = [](void* data, base::Log_Level level, std::string_view message, const base::Source_Location&) {
            auto* self = static_cast<Log_Capture*>(data);
            if (level >= base::Log_Level::Error)
                self->errors.emplace_back(message);
            else if (level == base::Log_Level::Warning)
                self->warnings.emplace_back(message);
        };
        logger.data = this;
        previous_ = base::set_context_logger(logger);
    }
    ~Log_Capture() { base::set_context_logger(previous_); }
    Log_Capture(const Log_Capture&) = delete;
    Log_Capture& operator=(const Log_Capture&) = delete;

    std::vector<std::string> errors;
    std::vector<std::string> warnings;

private:
    base::Logger previous_;
};

}  // namespace kui_renderer_test

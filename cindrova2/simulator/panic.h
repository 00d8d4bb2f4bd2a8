#pragma once
// The fatal-error report: logs the message at fatal level with the prefix
// "panic" and ends the process. Reached only by broken contracts and by the
// start-up failures that cannot be recovered from.
namespace cindrova_simulator {

[[noreturn]] void panic(const char* message);

}  // namespace cindrova_simulator

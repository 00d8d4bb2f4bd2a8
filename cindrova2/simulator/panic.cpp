#include "cindrova2/simulator/panic.h"

#include "base/panic.h"

namespace cindrova_simulator {

// Through the program's one stop, so that the fatal-error report names it.
void panic(const char* message) { base::panic(message); }

}  // namespace cindrova_simulator

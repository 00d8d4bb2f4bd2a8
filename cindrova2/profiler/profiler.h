#pragma once
// The profiler is the package kui/kprofiler.
#include "kui/kprofiler/profiler.h"

#pragma once
// The panel tree splits its areas with the toolkit's splitter (kui/section.h):
// one definition for the whole program.
#include "kui/section.h"

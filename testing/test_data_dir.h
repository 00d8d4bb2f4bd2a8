#pragma once
// The fixture folder of a package's tests (its tests/data). CTest names it in
// the environment, so the compiled test files hold no path of the checkout
// and a compiler cache serves them to every clone; a test program started by
// hand from its package's tests folder finds "data" there.
#include <cstdlib>

inline const char* cindrova_test_data_dir() {
    const char* dir = std::getenv("CINDROVA_TEST_DATA");
    return dir && *dir ? dir : "data";
}

#define CINDROVA_TEST_DATA (cindrova_test_data_dir())

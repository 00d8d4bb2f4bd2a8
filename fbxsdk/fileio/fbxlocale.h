#pragma once
// The numeric locale "C" for the span of a read or write (numbers with a
// decimal point), the caller's locale restored after.
#include <clocale>
#include <cstring>

namespace fbxsdk {

class FbxNumericLocaleC {
public:
    FbxNumericLocaleC() {
        const char* now = std::setlocale(LC_NUMERIC, nullptr);
        if (now) {
            std::strncpy(saved_, now, sizeof(saved_) - 1);
            saved_[sizeof(saved_) - 1] = 0;
        }
        std::setlocale(LC_NUMERIC, "C");
    }
    ~FbxNumericLocaleC() {
        if (saved_[0]) std::setlocale(LC_NUMERIC, saved_);
    }
    FbxNumericLocaleC(const FbxNumericLocaleC&) = delete;
    FbxNumericLocaleC& operator=(const FbxNumericLocaleC&) = delete;

private:
    char saved_[101] = {};
};

}  // namespace fbxsdk

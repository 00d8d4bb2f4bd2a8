#pragma once
// The numeric locale "C" for the span of a read or write (numbers with a
// decimal point), the caller's locale restored after. The switch is made for
// the calling thread only: the process's locale, which other threads format
// and parse numbers with meanwhile (and may change), is left alone.
#include <clocale>
#include <locale.h>

namespace fbxsdk {

class FbxNumericLocaleC {
public:
    FbxNumericLocaleC() {
        // The thread's locale with its numbers made "C"; newlocale takes the
        // copy it is given.
        locale_t copy = duplocale(uselocale((locale_t)0));
        if (copy) c_ = newlocale(LC_NUMERIC_MASK, "C", copy);
        if (!c_ && copy) freelocale(copy);
        if (c_) previous_ = uselocale(c_);
    }
    ~FbxNumericLocaleC() {
        if (!c_) return;
        uselocale(previous_);
        freelocale(c_);
    }
    FbxNumericLocaleC(const FbxNumericLocaleC&) = delete;
    FbxNumericLocaleC& operator=(const FbxNumericLocaleC&) = delete;

private:
    locale_t c_ = (locale_t)0;
    locale_t previous_ = (locale_t)0;
};

}  // namespace fbxsdk

#pragma once
// Decimal numbers read from the start of a text, with the position where
// reading stopped, so that runs of numbers are read by calling again from
// there. The separator is always '.', whatever the locale.

namespace fbxsdk {

// An optional sign and decimal digits after leading white space; the value
// wraps in 32 bits. False (value 0) without a digit; a null text changes
// nothing.
bool FbxParseInt(int* value, const char* text, const char** end);
// An optional sign, digits with an optional fraction and an optional
// exponent; powers of ten are applied by repeated squaring. False with 0.0
// without a digit, and with positive infinity for a decimal exponent outside
// [-1021, 1024].
bool FbxParseDouble(double* value, const char* text, const char** end);

}  // namespace fbxsdk

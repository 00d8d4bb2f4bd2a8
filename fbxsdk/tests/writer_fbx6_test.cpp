#include <gtest/gtest.h>
TEST(WriterFbx6, Placeholder) {}

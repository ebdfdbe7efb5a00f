#include <gtest/gtest.h>
TEST(PopupPending, Builds) {}

#include <gtest/gtest.h>
TEST(MarkdownEditorPending, Builds) {}

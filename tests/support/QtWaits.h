#pragma once

// QtTest's waiting checks report to QtTest's own log and return: under
// GoogleTest a condition that never came true would pass. Included after
// <QTest>, these wait the same way and fail the test when the time runs out
// (the test function returns there, as an ASSERT does).

#include <QTest>

#include <gtest/gtest.h>

#undef QTRY_VERIFY_WITH_TIMEOUT
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                                    \
    ASSERT_TRUE(QTest::qWaitFor([&]() { return bool(expr); }, timeout)) << "waited for " #expr

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)

#undef QTRY_VERIFY2_WITH_TIMEOUT
#define QTRY_VERIFY2_WITH_TIMEOUT(expr, message, timeout)                                                          \
    ASSERT_TRUE(QTest::qWaitFor([&]() { return bool(expr); }, timeout)) << "waited for " #expr ": " << (message)

#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, message) QTRY_VERIFY2_WITH_TIMEOUT(expr, message, 5000)

#undef QTRY_COMPARE_WITH_TIMEOUT
#define QTRY_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                                                       \
    do {                                                                                                           \
        (void)QTest::qWaitFor([&]() { return (actual) == (expected); }, timeout);                                  \
        ASSERT_EQ(actual, expected) << "waited for " #actual " == " #expected;                                     \
    } while (false)

#undef QTRY_COMPARE
#define QTRY_COMPARE(actual, expected) QTRY_COMPARE_WITH_TIMEOUT(actual, expected, 5000)

#pragma once
// The exported text of a container, checked against what Export measured
// and against the one-pass export into a string.
#include <gtest/gtest.h>

#include <string>

#include "basekit/foundation/formats/ndrx.h"

inline std::string Text(CNDRX& c) {
    long size = 0;
    EXPECT_TRUE(c.ExportSize(&size));
    std::string text(static_cast<size_t>(size) + 1, '\x55');
    long written = 0;
    EXPECT_TRUE(c.Export(&text[0], size + 1, &written, false));
    EXPECT_EQ(written, size);
    EXPECT_EQ(text[static_cast<size_t>(size)], '\0');
    text.resize(static_cast<size_t>(size));
    std::string onePass = "stale";
    EXPECT_TRUE(c.ExportText(onePass));
    EXPECT_EQ(onePass, text);
    return text;
}

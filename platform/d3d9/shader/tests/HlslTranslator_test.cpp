#include <gtest/gtest.h>

#include "HlslTranslator.h"

TEST(HlslTranslator, Placeholder) { SUCCEED(); }

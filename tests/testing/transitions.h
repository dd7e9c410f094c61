#pragma once

#include "ui/style.h"

namespace testing_support {

// Pages and sheets land at once, so that a test sees the end state of every motion.
inline void transitionsOff() {
    ui::Style style = ui::Style::current();
    style.transitionMs = 0;
    ui::Style::setCurrent(style);
}

}  // namespace testing_support

#pragma once

#include <QList>
#include <QString>

#include "base/date_time.h"

// The rows of the mute sheet and the time each one stores in my member document.
namespace mute_choice {

enum class Choice { EightHours, OneWeek, Always, Unmute };

[[nodiscard]] QList<Choice> all();
[[nodiscard]] QString label(Choice choice);
// `startedAt` is when the menu action started; the epoch stands for "unmute".
[[nodiscard]] base::DateTime until(Choice choice, base::DateTime startedAt);
// "Always": 9999-01-01 00:00:00 UTC.
[[nodiscard]] base::DateTime always();

}  // namespace mute_choice

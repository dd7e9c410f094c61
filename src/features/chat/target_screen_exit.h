#pragma once

#include <QString>
#include <optional>

#include "features/chat/chat_target_entry.h"

class QWidget;

// How the forward and share targets leave: home replaces them, then the one chosen chat
// opens over it; the report shows on the navigator's snack bars, which outlive the page.
namespace target_screen_exit {

void leave(QWidget* page, const std::optional<ChatTargetEntry>& openChat, const QString& report,
           std::optional<int> reportMs = std::nullopt);

}  // namespace target_screen_exit

/*
 * Leaves a page by going home, pushing the chosen chat over it if there is one, and then showing
 * the report unless it is empty.
 */
#include "features/chat/target_screen_exit.h"

#include "core/navigation/route_paths.h"
#include "features/chat/chat_route_args.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

namespace target_screen_exit {

void leave(QWidget* page, const std::optional<ChatTargetEntry>& openChat, const QString& report,
           std::optional<int> reportMs) {
    // Looked up before go() replaces the page; the steps after it use this reference and no longer
    // touch the page.
    ui::Navigator& nav = ui::Navigator::require(page);
    nav.go(route_paths::kHome);
    if (openChat) {
        ChatRouteArgs args;
        args.chatId = openChat->chat.id;
        args.title = openChat->title;
        args.subtitle = openChat->subtitle;
        (void)nav.push(route_paths::kChat, args.toExtra());
    }
    if (report.isEmpty()) return;
    if (reportMs) {
        nav.snackBars().showMessage(report, base::Millis(*reportMs));
    } else {
        nav.snackBars().showMessage(report);
    }
}

}  // namespace target_screen_exit

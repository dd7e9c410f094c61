/*
 * Decides once, while constructing, whether a location gets a busy indicator and a file handoff or
 * a selectable error text. A "file" location that names no readable regular file gets the error
 * text too.
 */
#include "routes/route_error_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "routes/share_handoff.h"
#include "ui/first_frame.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

RouteErrorPage::RouteErrorPage(const QString& location, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("route_error_page"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    if (const auto file = shareFileFromLocation(location)) {
        fileShare_ = true;
        column->addWidget(new BusyIndicator(36, this), 0, Qt::AlignCenter);
        // The callback runs after the constructor has returned, when the optional is gone, so it
        // captures its own copy. Waiting for the first frame also keeps the handoff, which may
        // navigate elsewhere, out of this constructor.
        const ShareTargetFile shared = *file;
        ui::FirstFrame::after(this, [shared] { ShareHandoff::instance().handOver({shared}); });
    } else {
        message_ = QStringLiteral("No route: ") + location;
        auto* text = new ui::PlainLabel(message_, this);
        text->setFont(ui::Style::font(15));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
    }
    column->addStretch(1);
}

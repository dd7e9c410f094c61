/*
 * Builds a centred column of title, route and argument lines once, then refills the two lower
 * labels whenever the page's arguments change. The constructor and the argumentsChanged signal
 * both go through show(), which runs the describe callback, keeps its result for line() and
 * lines(), and rewrites the labels from it.
 */
#include "routes/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/app_bar.h"
#include "ui/style.h"

PlaceholderPage::PlaceholderPage(QString screenName, const ui::RouteArgs& args, Describe describe,
                                 bool withAppBar)
    : screenName_(std::move(screenName)), describe_(std::move(describe)) {
    setObjectName(QStringLiteral("placeholder_page"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (withAppBar) column->addWidget(new ui::AppBar(screenName_, this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(32, 24, 32, 24);
    body->setSpacing(10);
    body->addStretch(1);
    auto* title = new QLabel(screenName_, this);
    title->setFont(ui::Style::font(20, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    body->addWidget(title);
    route_ = new QLabel(this);
    route_->setFont(ui::Style::font(14));
    route_->setAlignment(Qt::AlignCenter);
    route_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(route_);
    details_ = new QLabel(this);
    details_->setFont(ui::Style::font(13));
    details_->setAlignment(Qt::AlignCenter);
    details_->setForegroundRole(QPalette::PlaceholderText);
    details_->setWordWrap(true);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(details_);
    // Spare height is split one part above the text to two parts below, so the block sits above
    // the middle.
    body->addStretch(2);
    column->addLayout(body, 1);

    // The signal covers later arguments; the first ones arrive as a parameter and need the direct
    // call, which must follow the creation of both labels because show() writes to them.
    connect(this, &ui::Page::argumentsChanged, this, [this] { show(arguments()); });
    show(args);
}

// The first of two lines with the same name wins. An empty result can also mean a line whose value
// is empty.
QString PlaceholderPage::line(const QString& name) const {
    for (const auto& [key, value] : lines_) {
        if (key == name) return value;
    }
    return {};
}

void PlaceholderPage::show(const ui::RouteArgs& args) {
    // Calling an empty std::function throws, so a page without a callback gets no lines instead.
    lines_ = describe_ ? describe_(args) : RouteArgLines{};
    route_->setText(QStringLiteral("Route %1").arg(args.location));
    QStringList text;
    for (const auto& [key, value] : lines_) {
        // Both strings go into one arg() call, so a "%2" inside a key stays text instead of being
        // replaced by the value.
        text.append(
            QStringLiteral("%1: %2").arg(key, value.isEmpty() ? QStringLiteral("(empty)") : value));
    }
    if (text.isEmpty()) text.append(QStringLiteral("No arguments"));
    text.append(QString());
    text.append(QStringLiteral("This screen is not built yet."));
    details_->setText(text.join(u'\n'));
}
